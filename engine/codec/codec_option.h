// The option text a codec carries: a sequence of tags in the engine's tag syntax, kept as
// written and read as tags by the codecs that know some.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/parse/command_line.h"

class GearCodecOption {
public:
    explicit GearCodecOption(std::string text = {}) : text_(std::move(text)) {}
    const std::string& Text() const { return text_; }
    void Set(std::string text) { text_ = std::move(text); }
    // The tags in text order; empty when the text is not a tag list.
    std::vector<GearTagInfo> Tags() const { return GearParseTags(text_.c_str()); }

private:
    std::string text_;
};
