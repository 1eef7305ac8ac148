// The OpenGL rendering path for I420 frames beside a bare upload and draw in
// the same context, in the same run, at 1080p and 4K:
// - ours: OpenGLTexturePool::HoldFrame (a pooled storage with the frame
//   pending), OpenGLRenderer::SetBitmap and its paintGL on an offscreen
//   widget, ended by glFinish;
// - the peer: three glTexSubImage2D plane uploads into textures made once,
//   and one textured draw converting YUV to RGB, ended by glFinish.
// Frames per second are the items per second. Needs a display with OpenGL:
// run under xvfb-run (Mesa's llvmpipe) or on a desktop.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>

#include <memory>

#include "base/logging/log_component.h"
#include "bench/random_i420.h"
#include "bench/second_thread.h"
#include "media/allocated_memory_backed_frame.h"
#include "ui/display/render/opengl_renderer.h"
#include "ui/display/render/opengl_texture_pool.h"

namespace {

using vopa::PixelFormat;

vopa::Size SizeOf(const benchmark::State& state) {
    return {static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))};
}

// Paints on demand, as Qt does for a shown widget.
class PaintedRenderer : public vopa::OpenGLRenderer {
public:
    using OpenGLRenderer::OpenGLRenderer;

    void PaintAndFinish() {
        makeCurrent();
        paintGL();
        context()->functions()->glFinish();
        doneCurrent();
    }
};

void Report(benchmark::State& state) { state.SetItemsProcessed(state.iterations()); }

void BM_OpenGLRendererFrame(benchmark::State& state) {
    const vopa::Size size = SizeOf(state);
    // No alignment: each row follows the last, as the peer uploads them.
    const vopa::BitmapBuffer frame = vopa::bench::RandomI420(size);
    const auto log = vopa::Logger::Create()->GetComponent("rdc");
    vopa::OpenGLTexturePool pool(log);
    PaintedRenderer renderer(log);
    renderer.resize(size.width, size.height);
    renderer.grabFramebuffer();  // makes its context and framebuffer
    const QRectF source(0, 0, size.width, size.height);
    for (auto _ : state) {
        vopa::BitmapBuffer renderable(pool.HoldFrame(frame));
        renderer.SetBitmap(renderable, source);
        renderer.PaintAndFinish();
    }
    Report(state);
}

const char* const kPeerVertex = R"(
attribute vec4 vertexIn;
attribute vec2 textureIn;
varying vec2 textureOut;
void main() { gl_Position = vertexIn; textureOut = textureIn; }
)";

const char* const kPeerFragment = R"(
varying vec2 textureOut;
uniform sampler2D tex_y;
uniform sampler2D tex_u;
uniform sampler2D tex_v;
void main() {
    float y = texture2D(tex_y, textureOut).r;
    float u = texture2D(tex_u, textureOut).r - 0.5;
    float v = texture2D(tex_v, textureOut).r - 0.5;
    gl_FragColor = vec4(y + 1.402 * v, y - 0.344 * u - 0.714 * v, y + 1.772 * u, 1.0);
}
)";

// The same kind of widget and context as ours, drawing with bare GL calls.
class BareRenderer : public QOpenGLWidget {
public:
    explicit BareRenderer(const vopa::BitmapBuffer& frame) : frame_(frame) {}

    void PaintAndFinish() {
        makeCurrent();
        Draw();
        context()->functions()->glFinish();
        doneCurrent();
    }

protected:
    void initializeGL() override {
        QOpenGLFunctions* gl = context()->functions();
        program_.addShaderFromSourceCode(QOpenGLShader::Vertex, kPeerVertex);
        program_.addShaderFromSourceCode(QOpenGLShader::Fragment, kPeerFragment);
        program_.bindAttributeLocation("vertexIn", 0);
        program_.bindAttributeLocation("textureIn", 1);
        program_.link();
        program_.bind();
        program_.setUniformValue("tex_y", 0);
        program_.setUniformValue("tex_u", 1);
        program_.setUniformValue("tex_v", 2);
        program_.release();
        const vopa::Size size = frame_.storage()->GetSize();
        gl->glGenTextures(3, textures_);
        for (int plane = 0; plane < 3; ++plane) {
            const int width = plane == 0 ? size.width : (size.width + 1) / 2;
            const int height = plane == 0 ? size.height : (size.height + 1) / 2;
            gl->glBindTexture(GL_TEXTURE_2D, textures_[plane]);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        }
    }
    void paintGL() override { Draw(); }

private:
    void Draw() {
        QOpenGLFunctions* gl = context()->functions();
        const vopa::I420Buffer& planes = *frame_.storage()->GetI420();
        const vopa::Size size = frame_.storage()->GetSize();
        const uint8_t* data[3] = {planes.DataY(), planes.DataU(), planes.DataV()};
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int plane = 0; plane < 3; ++plane) {
            const int width = plane == 0 ? size.width : (size.width + 1) / 2;
            const int height = plane == 0 ? size.height : (size.height + 1) / 2;
            gl->glActiveTexture(GL_TEXTURE0 + plane);
            gl->glBindTexture(GL_TEXTURE_2D, textures_[plane]);
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, data[plane]);
        }
        const GLfloat vertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        const GLfloat coordinates[] = {0, 1, 1, 1, 0, 0, 1, 0};
        program_.bind();
        program_.enableAttributeArray(0);
        program_.enableAttributeArray(1);
        program_.setAttributeArray(0, GL_FLOAT, vertices, 2);
        program_.setAttributeArray(1, GL_FLOAT, coordinates, 2);
        gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        program_.release();
        gl->glActiveTexture(GL_TEXTURE0);
    }

    const vopa::BitmapBuffer frame_;
    QOpenGLShaderProgram program_;
    GLuint textures_[3] = {};
};

void BM_BareUploadAndDraw(benchmark::State& state) {
    const vopa::Size size = SizeOf(state);
    BareRenderer renderer(vopa::bench::RandomI420(size));
    renderer.resize(size.width, size.height);
    renderer.grabFramebuffer();
    for (auto _ : state) renderer.PaintAndFinish();
    Report(state);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    // The driver draws on threads of its own: wall time is what counts.
    benchmark->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_OpenGLRendererFrame)->Apply(Sizes);
BENCHMARK(BM_BareUploadAndDraw)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
