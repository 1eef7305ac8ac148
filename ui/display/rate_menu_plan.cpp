/*
 * Builds the menu entries for frame rate and bandwidth from fixed lists of choices, checking the
 * one that matches the current setting. Frame rates match within a tolerance, bandwidths exactly.
 */
#include "ui/display/rate_menu_plan.h"

#include <fmt/format.h>

#include <cmath>

namespace vopa {
namespace {

constexpr double kFrameRates[] = {60, 59.94, 50, 48, 47.952, 30, 29.97, 25, 24, 23.976, 15, 5, 1};
constexpr double kDefaultFrameRate = 60;
// Has to stay below half the smallest gap, 0.024 between 24 and 23.976, or a rate between two
// choices could check both.
constexpr double kFrameRateTolerance = 0.01;

std::vector<int> BandwidthChoices() {
    std::vector<int> choices = {0, 60000000, 50000000, 40000000, 35000000, 30000000, 25000000};
    for (int megabits = 20; megabits >= 1; --megabits) choices.push_back(megabits * 1000000);
    return choices;
}

}  // namespace

std::string FormatBandwidth(int bitsPerSecond) {
    if (bitsPerSecond <= 0) return "Auto";
    return fmt::format("{} mbps", static_cast<unsigned>(bitsPerSecond) / 1000000u);
}

std::vector<MenuEntry> BuildFrameRateMenu(std::optional<double> current) {
    double rate = current.value_or(kDefaultFrameRate);
    // Zero and negative rates count as no setting and get the default.
    if (rate < kFrameRateTolerance) rate = kDefaultFrameRate;
    std::vector<MenuEntry> entries;
    for (const double choice : kFrameRates) {
        entries.push_back({.text = fmt::format("{:g} fps", choice),
                           .checkable = true,
                           .checked = std::abs(choice - rate) < kFrameRateTolerance,
                           .choice = MenuChoice::kFrameRate,
                           .value = choice});
    }
    return entries;
}

std::vector<MenuEntry> BuildBandwidthMenu(std::optional<int> current) {
    std::vector<MenuEntry> entries;
    // An empty `current` equals no choice, not even the 0 of "Auto".
    for (const int choice : BandwidthChoices()) {
        entries.push_back({.text = FormatBandwidth(choice),
                           .checkable = true,
                           .checked = current == choice,
                           .choice = MenuChoice::kBandwidth,
                           .value = static_cast<double>(choice)});
    }
    return entries;
}

}  // namespace vopa
