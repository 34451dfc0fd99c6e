#include "subtitles/ssa_event.h"

#include <cstdint>

#include "subtitles/drawing.h"
#include "subtitles/text_scan.h"

namespace subtitles::ssa {

namespace {

void AppendText(std::string_view text, EventState& state) {
    CueBuilder& builder = state.builder;
    if (builder.currentStyle().drawingScale > 0) {
        // Drawing commands, not text.
        if (Trim(text).empty()) return;
        Document& doc = state.doc;
        const auto first = static_cast<std::uint32_t>(doc.pathCommands.size());
        if (!ParseDrawing(text, builder.currentStyle().drawingScale, doc.pathCommands,
                          doc.pathPoints)) {
            AddIssue(doc, state.line, "parts of a drawing were stepped over");
        }
        const auto count = static_cast<std::uint32_t>(doc.pathCommands.size() - first);
        if (count > 0) builder.AppendDrawing(first, count);
        return;
    }
    while (!text.empty()) {
        const std::size_t slash = text.find('\\');
        if (slash == std::string_view::npos || slash + 1 == text.size()) {
            builder.Append(text);
            return;
        }
        builder.Append(text.substr(0, slash));
        const char next = text[slash + 1];
        if (next == 'N') {
            builder.BreakLine();
        } else if (next == 'n') {
            // A soft break breaks only where the renderer does not wrap by itself.
            if (state.wrapStyle == 2) {
                builder.BreakLine();
            } else {
                builder.Append(" ");
            }
        } else if (next == 'h') {
            builder.AppendChar(0xA0);
        } else {
            builder.Append(text.substr(slash, 2));
        }
        text.remove_prefix(slash + 2);
    }
}

}  // namespace

bool BuildEventText(std::string_view text, EventState& state) {
    while (!text.empty()) {
        const std::size_t open = text.find('{');
        if (open == std::string_view::npos) {
            AppendText(text, state);
            break;
        }
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) {
            // An unclosed brace is text: better shown than lost.
            AppendText(text, state);
            break;
        }
        AppendText(text.substr(0, open), state);
        ApplyOverrideBlock(text.substr(open + 1, close - open - 1), state);
        text.remove_prefix(close + 1);
    }
    if (state.builder.Empty()) {
        state.builder.Discard();
        return false;
    }
    state.builder.Finish(state.cue);
    FinishEvent(state);
    return true;
}

}  // namespace subtitles::ssa
