/*
 * Draws decoded YUV frames as a textured rectangle in a Qt GL widget. SetBitmap only stores the
 * frame and asks for a repaint; Qt later calls paintGL, after initializeGL has built the shader
 * program. paintGL passes the frame's plane textures to DrawTextures, which uploads pending data,
 * sets the colour transform and draws. The last drawable frame is kept with its source rectangle,
 * so that a frame without texture storage leaves the earlier picture standing.
 */
#include "ui/display/render/opengl_renderer.h"

#include <QGenericMatrix>
#include <QGridLayout>
#include <QOpenGLDebugLogger>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QVector3D>
#include <QVector4D>

#include <cmath>

#include "base/logging/log.h"
#include "ui/display/render/opengl_texture_pool.h"
#include "ui/display/render/renderer_geometry.h"
#include "ui/display/render/yuv_color_transform.h"

namespace vopa {
namespace {

const char* const kVertexShader = R"(
attribute vec4 vertexIn;
attribute vec2 textureIn;
varying vec2 textureOut;
void main() {
    gl_Position = vertexIn;
    textureOut = textureIn;
}
)";

constexpr int kVertexLocation = 0;
constexpr int kTextureLocation = 1;

// Null when the frame has no storage or its storage did not come from the texture pool; the cast
// handles both cases.
OpenGLTextureBitmapStorage* TexturesOf(const BitmapBuffer& frame) {
    auto* pooled = dynamic_cast<OpenGLTexturePool::PoolStorage*>(frame.storage().get());
    return pooled ? &pooled->textures() : nullptr;
}

}  // namespace

// Each plane is read through its red channel, and the matrix and offset turn the three values into
// RGB. Clamping is done per pixel, as the luma and chroma planes may have texels of different
// size.
const char* const OpenGLRenderer::kYuvFragmentShader = R"(
#ifdef GL_ES
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
#endif
varying vec2 textureOut;
uniform sampler2D tex_y;
uniform sampler2D tex_u;
uniform sampler2D tex_v;
uniform mat3 colorMatrix;
uniform vec3 colorOffset;
// The source rectangle less half a texel of each plane, so that filtering
// at its edges takes in nothing from outside it.
uniform vec4 lumaBounds;
uniform vec4 chromaBounds;
void main() {
    vec2 luma = clamp(textureOut, lumaBounds.xy, lumaBounds.zw);
    vec2 chroma = clamp(textureOut, chromaBounds.xy, chromaBounds.zw);
    vec3 yuv = vec3(texture2D(tex_y, luma).r, texture2D(tex_u, chroma).r, texture2D(tex_v, chroma).r);
    gl_FragColor = vec4(colorMatrix * yuv + colorOffset, 1.0);
}
)";

OpenGLRenderer::OpenGLRenderer(const std::shared_ptr<LogComponent>& parentLog, const char* fragmentShader)
    : log_(parentLog->CreateChild("ogl")), fragmentShader_(fragmentShader) {
    // The format must be set before the widget's context is created, which is why this is done in
    // the constructor.
    if (log_->level() <= LogLevel::Debug) {
        // Only the option: a core profile would refuse the version-less shaders.
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setOption(QSurfaceFormat::DebugContext);
        setFormat(format);
    }
    // The window puts its partner pointers into this layout.
    setLayout(new QGridLayout);
}

OpenGLRenderer::~OpenGLRenderer() {
    // GL objects go while their context is current.
    makeCurrent();
    // The logger is also a child of this widget, but would then be deleted only in the base
    // destructor, after the context has been released.
    delete debugLogger_;
    program_.reset();
    doneCurrent();
}

void OpenGLRenderer::SetBitmap(const BitmapBuffer& frame, const QRectF& source) {
    // No GL work happens here. Several frames set before one repaint replace each other, and only
    // the last is drawn.
    frame_ = frame;
    source_ = source;
    update();
}

QPointF OpenGLRenderer::MapToRemote(const QPointF& global) {
    return MapGlobalToRemote(
        global, size(), source_, [this](const QPoint& point) { return mapFromGlobal(point); },
        PointPrecision::kSubPixel);
}

QPointF OpenGLRenderer::MapFromRemote(const QPointF& remote) {
    return MapRemoteToWidget(remote, size(), source_, PointPrecision::kSubPixel);
}

void OpenGLRenderer::initializeGL() {
    if (log_->level() <= LogLevel::Debug && !debugLogger_) {
        debugLogger_ = new QOpenGLDebugLogger(this);
        if (debugLogger_->initialize()) {
            connect(debugLogger_, &QOpenGLDebugLogger::messageLogged, this,
                    [this](const QOpenGLDebugMessage& message) {
                        VOPA_LOG_DEBUG(log_, "{}", message.message().toStdString());
                    });
            // Synchronous logging reports a message from within the GL call that caused it, so a
            // stack trace leads to that call.
            debugLogger_->startLogging(QOpenGLDebugLogger::SynchronousLogging);
        }
    }
    // A failed build is not fatal: the program stays null and paintGL only clears to black.
    program_ = BuildProgram(fragmentShader_);
    if (!program_) VOPA_LOG_ERROR(log_, "Could not create shader programs");
}

std::unique_ptr<QOpenGLShaderProgram> OpenGLRenderer::BuildProgram(const char* fragmentSource) {
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader)) {
        VOPA_LOG_ERROR(log_, "Could not set vertex shader");
        return nullptr;
    }
    if (!program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentSource)) {
        VOPA_LOG_ERROR(log_, "Could not add fragment shader");
        return nullptr;
    }
    // Attribute locations take effect at link time, so both must be bound before link().
    program->bindAttributeLocation("vertexIn", kVertexLocation);
    program->bindAttributeLocation("textureIn", kTextureLocation);
    if (!program->link()) {
        VOPA_LOG_ERROR(log_, "Could not link shader program");
        return nullptr;
    }
    // Uniforms can be set only on the bound program. The sampler units stay stored in it, so they
    // are set once here and must match the units 0 to 2 that DrawTextures binds.
    if (!program->bind()) {
        VOPA_LOG_ERROR(log_, "Could not bind shader program");
        return nullptr;
    }
    program->setUniformValue("tex_y", 0);
    program->setUniformValue("tex_u", 1);
    program->setUniformValue("tex_v", 2);
    program->release();
    return program;
}

void OpenGLRenderer::paintGL() {
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(0, 0, 0, 1);
    if (!frame_.storage() || !program_) {
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    if (OpenGLTextureBitmapStorage* textures = TexturesOf(frame_)) {
        // The copy shares the frame's storage and so keeps its textures alive. The source
        // rectangle is saved with it because source_ may by then belong to a later frame that
        // cannot be drawn.
        shown_ = frame_;
        shownSource_ = source_;
        DrawTextures(shown_, *textures, shownSource_);
        return;
    }
    WarnOnceUndrawable();
    // Draws the earlier picture again with its own source rectangle, or black if no frame was ever
    // drawable.
    if (OpenGLTextureBitmapStorage* textures = TexturesOf(shown_)) {
        DrawTextures(shown_, *textures, shownSource_);
    } else {
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
}

void OpenGLRenderer::WarnOnceUndrawable() {
    if (warnedUndrawable_) return;
    warnedUndrawable_ = true;
    VOPA_LOG_WARN(log_, "A frame outside texture storage cannot be drawn; the last picture stays");
}

void OpenGLRenderer::DrawTextures(const BitmapBuffer& frame, OpenGLTextureBitmapStorage& textures,
                                  const QRectF& source) {
    QOpenGLFunctions* gl = context()->functions();
    const std::optional<YuvColorTransform> transform =
        YuvColorTransformFor(textures.GetPixelFormat(), frame.colorspace);
    const auto& planes = textures.textures();
    // Without a colour transform for this format, or without a first plane, there is nothing to
    // draw and the widget turns black.
    if (!transform || !planes[0]) {
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // Uploads go through this widget's context, which shares the textures.
    textures.UploadPending();

    // Coordinates are fractions of the first plane, so they serve smaller chroma planes too. In a
    // plane 1920 wide, a source with x 960 and width 960 runs from 0.5 to 1.0.
    const float width = static_cast<float>(planes[0]->width());
    const float height = static_cast<float>(planes[0]->height());
    // Whole pixels, halves away from zero.
    const float x = static_cast<float>(std::round(source.x())), y = static_cast<float>(std::round(source.y()));
    const float w = static_cast<float>(std::round(source.width())), h = static_cast<float>(std::round(source.height()));
    // The strip covers the whole viewport, so nothing needs clearing first.
    const GLfloat vertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // Texture row 0 is the frame's top row: the picture stands upright.
    const GLfloat coordinates[] = {x / width,       (y + h) / height, (x + w) / width, (y + h) / height,
                                   x / width,       y / height,       (x + w) / width, y / height};

    program_->bind();
    program_->enableAttributeArray(kVertexLocation);
    program_->enableAttributeArray(kTextureLocation);
    // Both arrays are read from client memory when glDrawArrays runs, so they must stay in scope
    // until then.
    program_->setAttributeArray(kVertexLocation, GL_FLOAT, vertices, 2);
    program_->setAttributeArray(kTextureLocation, GL_FLOAT, coordinates, 2);
    // QMatrix3x3 takes its nine values row by row.
    program_->setUniformValue("colorMatrix", QMatrix3x3(transform->matrix.data()));
    program_->setUniformValue("colorOffset",
                              QVector3D(transform->offset[0], transform->offset[1], transform->offset[2]));
    // Half a texel depends on the plane: 0.5 / 1920 is about 0.00026 for a luma plane 1920 wide,
    // and 0.5 / 960 about 0.00052 for a chroma plane of half that width.
    const auto bounds = [&](const QOpenGLTexture& plane) {
        const float halfX = 0.5f / static_cast<float>(plane.width());
        const float halfY = 0.5f / static_cast<float>(plane.height());
        return QVector4D(x / width + halfX, y / height + halfY, (x + w) / width - halfX, (y + h) / height - halfY);
    };
    program_->setUniformValue("lumaBounds", bounds(*planes[0]));
    program_->setUniformValue("chromaBounds", bounds(planes[1] ? *planes[1] : *planes[0]));
    // ResetTextureUnit puts the previously active texture unit back after each call, so the loop
    // leaves that piece of GL state as it was.
    for (int unit = 0; unit < 3; ++unit) planes[unit]->bind(unit, QOpenGLTexture::ResetTextureUnit);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    for (int unit = 0; unit < 3; ++unit) planes[unit]->release(unit, QOpenGLTexture::ResetTextureUnit);
    program_->disableAttributeArray(kVertexLocation);
    program_->disableAttributeArray(kTextureLocation);
    program_->release();
}

}  // namespace vopa
