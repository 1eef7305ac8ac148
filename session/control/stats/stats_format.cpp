/*
 * Turns encoder and capture statistics messages into one-line texts for the log. Both functions
 * print the timestamp first and then pass each measurement through Cell, which gives the columns a
 * fixed minimum width.
 */
#include "session/control/stats/stats_format.h"

#include <fmt/format.h>

namespace vopa {
namespace {

// An empty cell keeps its columns so that lines stay aligned.
std::string Cell(const rtcproto::StatsMinMaxAvgInt64& cell, int width) {
    if (cell.count() == 0) return fmt::format("{:02}x({:>{}},{:>{}},{:>{}})", cell.count(), "", width, "", width, "", width);
    // With width 3, count 12 and values 1, 5 and 1000 this gives "12x(  1,  5,1000)": a value
    // wider than its column is printed whole and shifts the rest of the line.
    return fmt::format("{:02}x({:>{}},{:>{}},{:>{}})", cell.count(), cell.min(), width, cell.avg(), width, cell.max(),
                       width);
}

}  // namespace

std::string FormatEncoderStats(const rtcproto::StatsVideoEncoderCombinedMesg& stats) {
    constexpr int kWidth = 8;
    return fmt::format("TS:{} ET:{} FS:{} ZV:{} ZVM:{} RTT:{} PL:{} TBR:{}, MFPS:{}", stats.timestamp_ms(),
                       Cell(stats.encode_time_us(), kWidth), Cell(stats.frame_size(), kWidth),
                       Cell(stats.quantizer(), kWidth), Cell(stats.quantizer_max(), kWidth),
                       Cell(stats.rtt_ms(), kWidth), Cell(stats.packet_loss(), kWidth),
                       Cell(stats.target_bitrate_kbps(), kWidth), Cell(stats.max_fps(), kWidth));
}

std::string FormatCaptureStats(const rtcproto::StatsDesktopCaptureMesg& stats) {
    constexpr int kWidth = 3;
    // BCP comes before BLK in the text, and the tests compare the whole line, so the order of
    // labels is part of the format.
    return fmt::format("DCTS:{} BCP:{} BLK:{} CMP:{} LT:{}", stats.timestamp(), Cell(stats.bcp_stats(), kWidth),
                       Cell(stats.blk_stats(), kWidth), Cell(stats.cmp_stats(), kWidth), Cell(stats.lt_stats(), kWidth));
}

}  // namespace vopa
