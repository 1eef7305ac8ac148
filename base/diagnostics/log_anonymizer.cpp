#include "base/diagnostics/log_anonymizer.h"

#include <re2/re2.h>

#include <vector>

#include "base/strings/regex_replace.h"

namespace vopa {
namespace {

struct Rule {
    std::unique_ptr<re2::RE2> pattern;
    std::string_view rewrite;
};

re2::RE2::Options ByteOptions(bool caseSensitive) {
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_case_sensitive(caseSensitive);
    return options;
}

std::unique_ptr<re2::RE2> Compile(const std::string& pattern, bool caseSensitive = true) {
    return std::make_unique<re2::RE2>(pattern, ByteOptions(caseSensitive));
}

// In order; each works on the result of the one before.
const std::vector<Rule>& FixedRules() {
    static const auto rules = [] {
        const std::string hexGroup = "[0-9A-Fa-f]{1,4}";
        std::vector<Rule> list;
        list.push_back({Compile(R"(\S+@\S+\.\S+)"), LogAnonymizer::kEmailPlaceholder});
        list.push_back({Compile(R"([0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3})"), "xx.xx.xx.xx"});
        // Compressed with groups on both sides of "::", or all eight groups.
        list.push_back({Compile("(?:" + hexGroup + ")(?::" + hexGroup + ")*::(?:" + hexGroup + ")(?::" + hexGroup +
                                ")*|(?:" + hexGroup + ")(?::" + hexGroup + "){7}"),
                        "xx:xx:xx:xx:xx:xx:xx:xx"});
        // Compressed at the front, such as "::1"; not where "::" joins two
        // names ("Logger::Add").
        list.push_back({Compile("(^|[^0-9A-Za-z_:])::" + hexGroup + "(?::" + hexGroup + ")*"),
                        R"(\1xx:xx:xx:xx:xx:xx:xx:xx)"});
        list.push_back({Compile("0[A-Z0-9]{25}"), "xxxxxxxxxx"});
        list.push_back({Compile(R"([a-z0-9]+\-[a-z0-9]+\-[a-z0-9]+\-[a-z0-9]+\-[a-z0-9]+)"), "xx-xx-xx-xx-xx"});
        return list;
    }();
    return rules;
}

}  // namespace

LogAnonymizer::LogAnonymizer(std::string_view accountName) {
    // A domain account's name also stands alone in paths ("/home/bob").
    const auto backslash = accountName.rfind('\\');
    const std::string_view name = backslash == std::string_view::npos ? accountName : accountName.substr(backslash + 1);
    if (name.empty()) return;
    // The separator run in front stays, so "C:\Users\Alice" keeps its shape.
    account_ = Compile("(^|[^a-zA-Z0-9]+)" + re2::RE2::QuoteMeta(re2::StringPiece(name.data(), name.size())), false);
}

LogAnonymizer::~LogAnonymizer() = default;

std::string LogAnonymizer::Apply(const std::string& text) const {
    std::string result = account_ ? RegexReplaceAll(text, *account_, R"(\1USER)") : text;
    for (const auto& rule : FixedRules()) result = RegexReplaceAll(result, *rule.pattern, rule.rewrite);
    return result;
}

}  // namespace vopa
