#pragma once

#include <QOpenGLWidget>
#include <QRectF>

#include <memory>

#include "media/bitmap_buffer.h"
#include "ui/display/render/bitmap_renderer.h"

class QOpenGLDebugLogger;
class QOpenGLShaderProgram;

namespace vopa {

class LogComponent;
class OpenGLTextureBitmapStorage;

// Draws frames held in pooled texture storages (OpenGLTexturePool),
// converting YUV to RGB in one fragment program whose uniforms follow the
// media colour rule. Each frame is uploaded at its first paint; frames
// replaced before a paint are never uploaded. A frame it cannot draw leaves
// the last picture on show.
class OpenGLRenderer : public QOpenGLWidget, public BitmapRenderer {
    Q_OBJECT
    Q_INTERFACES(vopa::BitmapRenderer)

public:
    // The program's fragment shader, GLSL in the ES 1.00 style that Qt
    // compiles for desktop GL too. Debian's Qt draws with desktop OpenGL, so
    // asking for OpenGL ES at start-up changes nothing here.
    static const char* const kYuvFragmentShader;

    // With its log component at debug level, the widget asks for a debug
    // context and logs the driver's messages.
    explicit OpenGLRenderer(const std::shared_ptr<LogComponent>& parentLog,
                            const char* fragmentShader = kYuvFragmentShader);
    ~OpenGLRenderer() override;

    void SetBitmap(const BitmapBuffer& frame, const QRectF& source) override;
    QPointF MapToRemote(const QPointF& global) override;
    QPointF MapFromRemote(const QPointF& remote) override;
    QWidget* GetWidget() override { return this; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    std::unique_ptr<QOpenGLShaderProgram> BuildProgram(const char* fragmentSource);
    void DrawTextures(const BitmapBuffer& frame, OpenGLTextureBitmapStorage& textures, const QRectF& source);
    void WarnOnceUndrawable();

    const std::shared_ptr<LogComponent> log_;
    const char* const fragmentShader_;
    BitmapBuffer frame_;
    QRectF source_;
    // What was drawn last, drawn again while the current frame cannot be.
    BitmapBuffer shown_;
    QRectF shownSource_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    QOpenGLDebugLogger* debugLogger_ = nullptr;  // a child of the widget
    bool warnedUndrawable_ = false;
};

}  // namespace vopa
