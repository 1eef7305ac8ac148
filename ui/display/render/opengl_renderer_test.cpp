/*
 * Draws small synthetic YUV frames with a real OpenGL widget and compares the grabbed pixels with
 * a software conversion of the same frame, or with another grab. The fixture owns a logger, a sink
 * that captures its entries and a texture pool. A typical test builds a frame in process memory,
 * moves it into pooled texture storage, hands it over with SetBitmap and forces a paint with
 * grabFramebuffer. Uploads wait for that paint, so the order of the two calls decides what is
 * uploaded and shown. The captured log entries are checked as well as the pixels.
 */
#include "ui/display/render/opengl_renderer.h"

#include <QGridLayout>
#include <QOpenGLDebugLogger>
#include <QOpenGLTexture>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "base/testing/capture_sink.h"
#include "media/allocated_memory_backed_frame.h"
#include "media/testing/allocated_buffer.h"
#include "media/testing/plane_samples.h"
#include "ui/display/render/opengl_texture_pool.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

// Eight patches of 16 x 16 in a 64 x 32 frame, as 8-bit Y, U, V codes:
// greys at both ends of both ranges, saturated colours and a pale one.
constexpr std::array<std::array<int, 3>, 8> kPatches{{
    {16, 128, 128},
    {235, 128, 128},
    {0, 128, 128},
    {255, 128, 128},
    {82, 90, 240},
    {145, 54, 34},
    {41, 240, 110},
    {180, 100, 160},
}};
// In 4:2:0 a patch covers 8 x 8 chroma samples, so the pixel sampled at its centre lies about 4
// samples from the border and linear filtering cannot mix in the neighbouring patch.
constexpr int kPatch = 16;
constexpr Size kPatchFrame{4 * kPatch, 2 * kPatch};

bool IsWide(PixelFormat format) {
    return format == PixelFormat::kI42010bit || format == PixelFormat::kI44410bit || format == PixelFormat::kI44412bit;
}

int BitsOf(PixelFormat format) {
    if (format == PixelFormat::kI44412bit) return 12;
    return IsWide(format) ? 10 : 8;
}

// Scales the 8-bit codes by shifting, so limited-range ends stay exact: 235 becomes 940 in 10 bits
// and 3760 in 12. Full-range 255 becomes 1020, a little short of the 10-bit maximum 1023.
testing::PlaneSamples SamplesOf(const std::array<int, 3>& codes, int bits) {
    testing::PlaneSamples samples;
    for (int code : codes) {
        if (bits == 8) {
            samples.push_back({static_cast<uint8_t>(code)});
        } else {
            samples.push_back(testing::Word(static_cast<uint16_t>(code << (bits - 8))));
        }
    }
    return samples;
}

// Patches run left to right, then down, four to a row: patch 5 is column 1, row 1, so its
// rectangle starts at 16, 16.
Rect PatchRect(int patch) { return {(patch % 4) * kPatch, (patch / 4) * kPatch, kPatch, kPatch}; }

// The bits argument has to agree with the format, because it sets both the value and the byte
// width of each sample written.
BitmapBuffer PatchFrame(PixelFormat format, const std::optional<ColorSpaceInfo>& colorspace, int bits) {
    BitmapBuffer frame = testing::AllocatedBuffer(format, kPatchFrame);
    for (int patch = 0; patch < 8; ++patch) {
        testing::FillRect(*frame.storage(), PatchRect(patch), SamplesOf(kPatches[patch], bits));
    }
    frame.colorspace = colorspace;
    return frame;
}

// The software conversion of the same picture. libyuv has no 12-bit 4:4:4
// conversion: those frames are compared with the same picture in 10 bits.
QImage SoftwarePicture(const BitmapBuffer& frame) {
    PixelFormat format = frame.storage()->GetPixelFormat();
    BitmapBuffer source = frame;
    if (format == PixelFormat::kI44412bit) {
        // The patches are built anew instead of being converted from the given samples, so a
        // 12-bit frame passed in here has to come from PatchFrame; any other content would be
        // compared with the wrong picture.
        source = PatchFrame(PixelFormat::kI44410bit, frame.colorspace, 10);
        format = PixelFormat::kI44410bit;
    }
    const Size size = frame.storage()->GetSize();
    BitmapBuffer rgb = testing::AllocatedBuffer(PixelFormat::k32BitRGBA, size);
    rgb.CopyFrom(source);
    const ARGB8Buffer& pixels = *rgb.storage()->GetARGB8();
    // This QImage merely points at the memory of rgb, which goes away on return; the copy gives
    // the result pixels of its own. RGB32 ignores the alpha byte.
    return QImage(pixels.Data(), size.width, size.height, static_cast<int>(pixels.Stride()), QImage::Format_RGB32)
        .copy();
}

// Returns text rather than a bool so that a failed comparison with "" prints both colours. The
// tolerance is inclusive and per channel: with 3, a red of 103 passes for 100 and 104 does not.
std::string Differs(const QColor& got, const QColor& want, int tolerance) {
    if (std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
        std::abs(got.blue() - want.blue()) <= tolerance) {
        return "";
    }
    return got.name().toStdString() + " instead of " + want.name().toStdString();
}

class OpenGLRendererTest : public ::testing::Test {
protected:
    // Runs after the member initialisers below, so log_ already exists when the sink is attached;
    // the tests rely on its messages reaching the sink all the same.
    OpenGLRendererTest() { logger_->SetSinks({sink_}); }

    // The widget is sized but not shown: grabFramebuffer sets up OpenGL and paints without a
    // window on screen. Comparing pixel by pixel assumes a device pixel ratio of 1.
    std::unique_ptr<OpenGLRenderer> MakeRenderer(QSize size, const char* fragmentShader = OpenGLRenderer::kYuvFragmentShader) {
        auto renderer = std::make_unique<OpenGLRenderer>(log_, fragmentShader);
        renderer->resize(size);
        return renderer;
    }

    // The frame as the renderer factory hands it over.
    BitmapBuffer Renderable(const BitmapBuffer& frame) {
        // Scale and colour space sit on the buffer, not on its storage, so they are carried over
        // by hand. Without the colour space, the matrix and range of a colour case would not reach
        // the renderer.
        BitmapBuffer renderable(pool_.HoldFrame(frame));
        renderable.scale = frame.scale;
        renderable.colorspace = frame.colorspace;
        return renderable;
    }

    static QRectF Whole(const BitmapBuffer& frame) { return QRectF(0, 0, frame.rect.width, frame.rect.height); }

    // The cast is unchecked, so pass buffers made by Renderable and no others. The reference is
    // valid as long as the storage lives.
    static OpenGLTextureBitmapStorage& TexturesOf(const BitmapBuffer& renderable) {
        return static_cast<OpenGLTexturePool::PoolStorage&>(*renderable.storage()).textures();
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    // The session tag is expected again on the renderer's own warning, which shows that its
    // component inherits the parent's tags. The pool is declared after this member because it is
    // built from it.
    std::shared_ptr<LogComponent> log_ = logger_->GetComponent("rdc", {{"session", "9"}});
    OpenGLTexturePool pool_{log_};
};

struct ColourCase {
    PixelFormat format;
    int32_t matrix;
    std::optional<int32_t> range;  // none: no colour space
};

// GoogleTest finds this by argument-dependent lookup and prints the case when it fails, so it has
// to stay in the namespace of ColourCase.
std::ostream& operator<<(std::ostream& out, const ColourCase& c) {
    return out << "format " << static_cast<int>(c.format) << ", matrix " << c.matrix << ", range "
               << (c.range ? std::to_string(*c.range) : "absent");
}

// libyuv's fixed-point set for 8-bit limited-range BT.2020 is off by up to 4
// in blue (its blue-from-U weight does not fit); the program computes the
// exact value.
int ToleranceFor(const ColourCase& c) {
    // An absent range compares unequal to 1 and gets the tight tolerance. I420 with matrix 9 and
    // range 1 is allowed 5; the same codes in 10 bits are allowed 3.
    const bool bt2020 = c.matrix == 9 || c.matrix == 10;
    return bt2020 && c.range == 1 && !IsWide(c.format) ? 5 : 3;
}

class OpenGLRendererColours : public OpenGLRendererTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(OpenGLRendererColours, MatchTheSoftwareConversion) {
    const ColourCase& c = GetParam();
    // Stays empty when the case has no range, which checks that the renderer and the software
    // conversion fall back to the same default.
    std::optional<ColorSpaceInfo> colorspace;
    if (c.range) {
        colorspace = ColorSpaceInfo();
        colorspace->Matrix = c.matrix;
        colorspace->Range = *c.range;
    }
    const BitmapBuffer frame = PatchFrame(c.format, colorspace, BitsOf(c.format));
    // Widget and frame have the same size, so a widget pixel is a frame pixel and one coordinate
    // serves both pictures.
    const auto renderer = MakeRenderer({kPatchFrame.width, kPatchFrame.height});
    renderer->SetBitmap(Renderable(frame), Whole(frame));
    const QImage drawn = renderer->grabFramebuffer();
    const QImage software = SoftwarePicture(frame);
    ASSERT_EQ(drawn.size(), software.size());
    for (int patch = 0; patch < 8; ++patch) {
        const Rect r = PatchRect(patch);
        const QPoint centre(r.x + kPatch / 2, r.y + kPatch / 2);
        EXPECT_EQ(Differs(drawn.pixelColor(centre), software.pixelColor(centre), ToleranceFor(c)), "")
            << "patch " << patch;
    }
    // Matching colours alone would not reveal a renderer that drew correctly but still logged a
    // warning or an error.
    EXPECT_TRUE(sink_->entries().empty());
}

// Five matrices by two ranges give 10 cases per format, and the case without a range, kept for
// matrix 6 alone, makes 11: 55 over the five formats.
std::vector<ColourCase> ColourCases() {
    std::vector<ColourCase> cases;
    for (const PixelFormat format : {PixelFormat::kI420, PixelFormat::kI444, PixelFormat::kI44410bit,
                                     PixelFormat::kI42010bit, PixelFormat::kI44412bit}) {
        for (const int32_t matrix : {1, 6, 9, 10, 0}) {
            for (const std::optional<int32_t> range : {std::optional<int32_t>(), std::optional<int32_t>(1),
                                                       std::optional<int32_t>(2)}) {
                // Without a colour space the matrix code has no say.
                if (!range && matrix != 6) continue;
                cases.push_back({format, matrix, range});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, OpenGLRendererColours, ::testing::ValuesIn(ColourCases()));

TEST_F(OpenGLRendererTest, IsABitmapRendererWidgetWithAnEmptyGridAndBlackAtFirst) {
    const auto renderer = MakeRenderer({64, 32});
    // qt_metacast returns a void pointer, so it has to hold the address of the BitmapRenderer
    // base, which is the second base and need not share the widget's address. Casting a QWidget to
    // the interface with qobject_cast depends on this.
    EXPECT_EQ(renderer->qt_metacast("BitmapRenderer"), static_cast<BitmapRenderer*>(renderer.get()));
    EXPECT_EQ(renderer->GetWidget(), renderer.get());
    const auto* grid = qobject_cast<QGridLayout*>(renderer->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->count(), 0);
    const QImage black = renderer->grabFramebuffer();
    // A single distinct colour makes the one pixel read below stand for the whole picture.
    EXPECT_EQ(testing::DistinctColours(black), 1);
    EXPECT_EQ(black.pixelColor(0, 0), QColor(Qt::black));
}

TEST_F(OpenGLRendererTest, TheShownWindowShowsThePicture) {
    const BitmapBuffer frame = PatchFrame(PixelFormat::kI420, std::nullopt, 8);
    // Stretched four times, a patch is 64 pixels wide on screen, and its centre 8, 8 is read at
    // 32, 32.
    const auto renderer = MakeRenderer({4 * kPatchFrame.width, 4 * kPatchFrame.height});
    renderer->SetBitmap(Renderable(frame), Whole(frame));
    renderer->show();
    // Until the window is exposed there is nothing of it on the screen to grab.
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return renderer->windowHandle()->isExposed(); }));
    renderer->repaint();
    QCoreApplication::processEvents();
    const QImage screen = renderer->screen()->grabWindow(renderer->winId()).toImage();
    const QImage software = SoftwarePicture(frame);
    ASSERT_EQ(screen.size(), renderer->size());
    for (int patch = 0; patch < 8; ++patch) {
        const Rect r = PatchRect(patch);
        const QPoint centre(r.x + kPatch / 2, r.y + kPatch / 2);
        EXPECT_EQ(Differs(screen.pixelColor(centre * 4), software.pixelColor(centre), 3), "") << "patch " << patch;
    }
}

TEST_F(OpenGLRendererTest, AnOddFrameKeepsItsLastColumn) {
    constexpr Size kOdd{1921, 1081};
    BitmapBuffer frame = testing::AllocatedBuffer(PixelFormat::kI420, kOdd);
    testing::Fill(*frame.storage(), SamplesOf(kPatches[7], 8));
    // Column 1920 shares its chroma column, number 960, with no other luma column, so its colour
    // shows only if that last chroma column is kept.
    testing::FillRect(*frame.storage(), {kOdd.width - 1, 0, 1, kOdd.height}, SamplesOf(kPatches[4], 8));
    const BitmapBuffer renderable = Renderable(frame);
    const auto& textures = TexturesOf(renderable).textures();
    // Rounded up: (1921 + 1) / 2 = 961 and (1081 + 1) / 2 = 541. With 960 columns, the last luma
    // column would take the chroma of its left neighbours.
    EXPECT_EQ(QSize(textures[1]->width(), textures[1]->height()), QSize(961, 541));
    const auto renderer = MakeRenderer({kOdd.width, kOdd.height});
    renderer->SetBitmap(renderable, Whole(frame));
    const QImage drawn = renderer->grabFramebuffer();
    const QImage software = SoftwarePicture(frame);
    // Away from the column's border, where the GPU blends chroma and libyuv
    // does not.
    for (const int y : {0, 540, 1080}) {
        for (const int x : {kOdd.width - 1, 1000}) {
            EXPECT_EQ(Differs(drawn.pixelColor(x, y), software.pixelColor(x, y), 3), "") << x << "," << y;
        }
    }
}

TEST_F(OpenGLRendererTest, OnlyTheShownFrameIsUploadedOnceAtItsPaint) {
    const auto renderer = MakeRenderer({64, 32});
    const BitmapBuffer first = Renderable(PatchFrame(PixelFormat::kI420, std::nullopt, 8));
    const BitmapBuffer second = Renderable(PatchFrame(PixelFormat::kI420, std::nullopt, 8));
    // No paint comes between the two calls, so the second frame replaces the first while its
    // upload is still waiting.
    renderer->SetBitmap(first, Whole(first));
    renderer->SetBitmap(second, Whole(second));
    EXPECT_EQ(TexturesOf(second).uploads(), 0) << "uploads wait for a paint";
    renderer->grabFramebuffer();
    // Painting the same frame again has to reuse its textures, which keeps the count at 1.
    renderer->grabFramebuffer();
    EXPECT_EQ(TexturesOf(second).uploads(), 1);
    EXPECT_EQ(TexturesOf(first).uploads(), 0);
    // Both frames are still held here, so the pool could not hand the first storage out again for
    // the second.
    EXPECT_EQ(pool_.storagesMade(), 2);
}

TEST_F(OpenGLRendererTest, TheSourceRectangleIsRoundedToWholePixels) {
    BitmapBuffer frame = testing::AllocatedBuffer(PixelFormat::kI420, {1920, 1080});
    // A flat frame would look the same when shifted by a pixel; the pattern makes the shift
    // visible.
    testing::FillPattern(*frame.storage());
    const BitmapBuffer renderable = Renderable(frame);
    const auto renderer = MakeRenderer({480, 270});
    renderer->SetBitmap(renderable, QRectF(0, 0, 1920, 1080));
    const QImage whole = renderer->grabFramebuffer();
    // The left edge 0.4 rounds to 0 and the right edge is 1920, so the picture must equal the
    // whole one exactly. Below, 0.6 rounds to 1 and drops the first column.
    renderer->SetBitmap(renderable, QRectF(0.4, 0, 1919.6, 1080));
    EXPECT_EQ(renderer->grabFramebuffer(), whole);
    renderer->SetBitmap(renderable, QRectF(0.6, 0, 1919.4, 1080));
    EXPECT_NE(renderer->grabFramebuffer(), whole);
}

TEST_F(OpenGLRendererTest, HalfAFrameShowsOnlyThatHalf) {
    // Left half black, right half white, full range.
    BitmapBuffer frame = testing::AllocatedBuffer(PixelFormat::kI420, {64, 32});
    testing::Fill(*frame.storage(), {{0}, {128}, {128}});
    // Both halves have the same neutral chroma, so this test detects a leak in luma alone; the
    // next one covers chroma.
    testing::FillRect(*frame.storage(), {32, 0, 32, 32}, {{255}, {128}, {128}});
    // At 1:1: stretched, the first column would blend in half a texel of the
    // left half.
    const auto renderer = MakeRenderer({32, 32});
    renderer->SetBitmap(Renderable(frame), QRectF(32, 0, 32, 32));
    const QImage right = renderer->grabFramebuffer();
    EXPECT_EQ(testing::DistinctColours(right), 1);
    EXPECT_EQ(right.pixelColor(0, 0), QColor(Qt::white));
}

TEST_F(OpenGLRendererTest, TheColourNextToTheSourceRectangleStaysOutsideIt) {
    // Left half red, right half blue: the halves differ in both chroma planes,
    // which have half the frame's width.
    BitmapBuffer frame = testing::AllocatedBuffer(PixelFormat::kI420, {64, 32});
    testing::Fill(*frame.storage(), {{76}, {85}, {255}});
    testing::FillRect(*frame.storage(), {32, 0, 32, 32}, {{29}, {255}, {107}});
    // Plain linear filtering would leak at both sizes. At 1:1 the first pixel centre, 32.5, is
    // 16.25 in chroma, short of the texel centre 16.5, so a quarter of column 15 would mix in. At
    // three times the size it is about 16.08, and the share grows to some 42 percent.
    for (const QSize& size : {QSize(32, 32), QSize(96, 96)}) {
        const auto renderer = MakeRenderer(size);
        renderer->SetBitmap(Renderable(frame), QRectF(32, 0, 32, 32));
        EXPECT_EQ(testing::DistinctColours(renderer->grabFramebuffer()), 1) << "at " << size.width();
    }
}

TEST_F(OpenGLRendererTest, AFrameOutsideTextureStorageLeavesTheLastPictureWithOneWarning) {
    const auto renderer = MakeRenderer({64, 32});
    const BitmapBuffer frame = PatchFrame(PixelFormat::kI420, std::nullopt, 8);
    renderer->SetBitmap(Renderable(frame), Whole(frame));
    const QImage shown = renderer->grabFramebuffer();
    // Handed over without going through Renderable, so its storage is ordinary memory and not a
    // pooled texture storage.
    const BitmapBuffer unknown = testing::AllocatedBuffer(PixelFormat::kNV12, {64, 32});
    // Repeated paints show that the old picture stays for more than one paint and that the warning
    // is not logged again each time.
    for (int paint = 0; paint < 3; ++paint) {
        renderer->SetBitmap(unknown, Whole(unknown));
        EXPECT_EQ(renderer->grabFramebuffer(), shown);
    }
    const auto entries = sink_->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::Warn);
    EXPECT_EQ(entries[0].component, "ogl");
    EXPECT_EQ(entries[0].tags, (LogTags{{"session", "9"}}));
}

TEST_F(OpenGLRendererTest, AFailingShaderIsReportedOnceAndDrawsBlack) {
    // Deliberately invalid GLSL, so building the program fails at the fragment shader.
    const auto renderer = MakeRenderer({64, 32}, "void main() { this is not GLSL }");
    const BitmapBuffer frame = PatchFrame(PixelFormat::kI420, std::nullopt, 8);
    for (int paint = 0; paint < 3; ++paint) {
        renderer->SetBitmap(Renderable(frame), Whole(frame));
        const QImage drawn = renderer->grabFramebuffer();
        EXPECT_EQ(testing::DistinctColours(drawn), 1);
        EXPECT_EQ(drawn.pixelColor(0, 0), QColor(Qt::black));
    }
    // The list is compared whole: three paints must not repeat the two messages, nor add the
    // warning for an undrawable frame.
    EXPECT_EQ(sink_->texts(), (std::vector<std::string>{"Could not add fragment shader", "Could not create shader programs"}));
}

TEST_F(OpenGLRendererTest, AtDebugLevelTheDriversMessagesReachTheLog) {
    // Set before the renderer is made, because the widget looks at the level when it chooses its
    // surface format, and a context cannot turn into a debug context later.
    logger_->SetLevelRules({LevelRule("ogl", "debug")});
    const auto renderer = MakeRenderer({64, 32});
    EXPECT_TRUE(renderer->format().testOption(QSurfaceFormat::DebugContext));
    // Core profiles may reject shaders in the ES 1.00 style, so asking for a debug context must
    // not bring one along.
    EXPECT_NE(renderer->format().profile(), QSurfaceFormat::CoreProfile);
    const BitmapBuffer frame = PatchFrame(PixelFormat::kI444, std::nullopt, 8);
    renderer->SetBitmap(Renderable(frame), Whole(frame));
    const QImage drawn = renderer->grabFramebuffer();
    EXPECT_EQ(Differs(drawn.pixelColor(8, 8), SoftwarePicture(frame).pixelColor(8, 8), 3), "");
    auto* debugLogger = renderer->findChild<QOpenGLDebugLogger*>();
    ASSERT_NE(debugLogger, nullptr);
    ASSERT_TRUE(debugLogger->isLogging());
    // The debug logger works on the context it was initialised with, which has to be current when
    // a message is inserted.
    renderer->makeCurrent();
    debugLogger->logMessage(QOpenGLDebugMessage::createApplicationMessage("probe from the test"));
    renderer->doneCurrent();
    // No event loop runs between the message and this check, so it has to reach the log during the
    // calls above.
    EXPECT_TRUE(sink_->HasText("probe from the test"));
}

}  // namespace
}  // namespace vopa
