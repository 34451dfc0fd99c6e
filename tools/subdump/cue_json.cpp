/*
 * Turns a subtitle document, one of its cues, or a cue evaluated at one moment into JSON text.
 * Each of the three entry points makes its own JsonWriter, opens an outer object, fills it and
 * returns what Take gives. The helpers append to the writer they are handed, so the order of calls
 * is the order of the output, and the caller must have an object open when a helper writes a key.
 * Fields that don't apply are mostly left out instead of being written as null, so a reader has to
 * allow for missing keys.
 */
#include "cue_json.h"

#include <string_view>

#include "json_writer.h"
#include "subtitles/unicode.h"

namespace subdump {

namespace {

using namespace subtitles;

// The enum's value is the index, unchecked: the names must stay in the order of ColourMatrix,
// whose values must lie in 0 to 9. A new matrix needs its name at the same place here.
const char* MatrixName(ColourMatrix matrix) {
    static constexpr const char* kNames[] = {"unspecified", "none",   "tv.601", "pc.601",
                                             "tv.709",      "pc.709", "tv.fcc", "pc.fcc",
                                             "tv.240m",     "pc.240m"};
    return kNames[static_cast<int>(matrix)];
}

// There is no default case, so a compiler that checks enum switches can report a new kind. None
// and values outside the enum end at the last return; KaraokeField leaves before it would ask for
// the name of None.
const char* KaraokeName(KaraokeKind kind) {
    switch (kind) {
        case KaraokeKind::Switch:
            return "k";
        case KaraokeKind::Sweep:
            return "kf";
        case KaraokeKind::Outline:
            return "ko";
        case KaraokeKind::None:
            break;
    }
    return "none";
}

// The tag that animates a property, as \t writes it.
const char* PropertyName(AnimatedProperty property) {
    // Indexed by the enum's value, so the order must be that of AnimatedProperty: 0 gives "fs" and
    // 23 gives "clip". A property inserted in the middle of the enum shifts every name after it
    // unless its tag goes in at the same place.
    static constexpr const char* kNames[] = {"fs",    "1c",  "2c",   "3c",    "4c",    "1a",
                                             "2a",    "3a",  "4a",   "xbord", "ybord", "xshad",
                                             "yshad", "be",  "blur", "fscx",  "fscy",  "fsp",
                                             "frx",   "fry", "frz",  "fax",   "fay",   "clip"};
    return kNames[static_cast<int>(property)];
}

// Formats through a writer of its own, so that coordinates inside a path string look just like the
// numbers elsewhere in the JSON. It relies on Take ending the text with exactly one character of
// line end.
std::string NumberText(double value) {
    std::string text = JsonWriter().Number(value).Take();
    text.pop_back();  // the line end
    return text;
}

// "m 0,0 l 10,0 10,10": the commands and their points.
std::string PathText(const PathView& path) {
    // One letter for each verb, in the order of the enum's values.
    static constexpr char kLetters[] = {'m', 'n', 'l', 'b', 's', 'p', 'c'};
    std::string out;
    for (const PathCommand& command : path.commands) {
        if (!out.empty()) out += ' ';
        out += kLetters[static_cast<int>(command.verb)];
        // A command holds no points itself: first and count select its range in path.points. With
        // first 1 and count 2 an "l" takes points 1 and 2; a count of 0 leaves the letter alone.
        for (std::uint32_t i = 0; i < command.count; ++i) {
            const Point p = path.points[command.first + i];
            out += ' ' + NumberText(p.x) + ',' + NumberText(p.y);
        }
    }
    return out;
}

// The style values RunStyle and EvaluatedRun share by name, and the face (a
// RunStyle names it by its index in the document).
template <typename Style>
void StyleFields(JsonWriter& w, const Style& s, std::u16string_view fontName) {
    // Bold is derived from the weight: 400 gives false, 600 and 700 give true. The exact weight
    // follows under its own key, so nothing is lost.
    w.Key("bold").Bool(s.weight >= 600);
    w.Key("italic").Bool(s.italic);
    w.Key("underline").Bool(s.underline);
    w.Key("strikeOut").Bool(s.strikeOut);
    w.Key("colour").Colour(s.primary);
    w.Key("outlineColour").Colour(s.outline);
    w.Key("backColour").Colour(s.back);
    w.Key("font").String(Utf16ToUtf8(fontName));
    w.Key("size").Number(s.fontSize);
    w.Key("weight").Number(s.weight);
    w.Key("secondaryColour").Colour(s.secondary);
    w.Key("border").Open('[').Number(s.borderX).Number(s.borderY).Close(']');
    w.Key("shadow").Open('[').Number(s.shadowX).Number(s.shadowY).Close(']');
    w.Key("be").Number(s.be);
    w.Key("blur").Number(s.blur);
    w.Key("scale").Open('[').Number(s.scaleX).Number(s.scaleY).Close(']');
    w.Key("spacing").Number(s.spacing);
    w.Key("rotation").Open('[').Number(s.rotX).Number(s.rotY).Number(s.rotZ).Close(']');
    w.Key("shear").Open('[').Number(s.shearX).Number(s.shearY).Close(']');
    w.Key("encoding").Number(s.encoding);
}

// Serves both a cue's own animations and those of a run's style. The range first, count points
// into doc.animations, and each animation in turn points into doc.animationTargets, so the indices
// mean something only with the document they came from.
void AnimationsField(JsonWriter& w, const Document& doc, std::uint32_t first, std::uint32_t count) {
    if (count == 0) return;
    w.Key("animations").Open('[');
    for (std::uint32_t a = 0; a < count; ++a) {
        const Animation& animation = doc.animations[first + a];
        w.Open('{').Key("start").Number(static_cast<double>(animation.startMs));
        w.Key("end").Number(static_cast<double>(animation.endMs));
        w.Key("accel").Number(animation.accel).Key("to").Open('{');
        for (std::uint32_t i = 0; i < animation.targetCount; ++i) {
            const AnimationTarget& t = doc.animationTargets[animation.firstTarget + i];
            w.Key(PropertyName(t.property));
            switch (t.property) {
                case AnimatedProperty::Primary:
                case AnimatedProperty::Secondary:
                case AnimatedProperty::Outline:
                case AnimatedProperty::Back:
                    // Three values make the colour and the fourth component is fixed at 255. The
                    // casts drop fractions, 127.9 becoming 127, and need values that fit 0 to 255.
                    w.Colour({static_cast<std::uint8_t>(t.value[0]),
                              static_cast<std::uint8_t>(t.value[1]),
                              static_cast<std::uint8_t>(t.value[2]), 255});
                    break;
                case AnimatedProperty::ClipRect:
                    w.Open('[');
                    for (const double v : t.value) w.Number(v);
                    w.Close(']');
                    break;
                default:
                    // Every other property is a single number, so only the first value is written.
                    w.Number(t.value[0]);
            }
        }
        w.Close('}').Close('}');
    }
    w.Close(']');
}

// A null fill leaves its key out: CueJson passes null because a stored run has no progress yet,
// while EvaluatedJson passes the fill at its moment.
void KaraokeField(JsonWriter& w, KaraokeKind kind, std::int64_t start, std::int64_t duration,
                  const double* fill) {
    if (kind == KaraokeKind::None) return;
    w.Key("karaoke").Open('{').Key("kind").String(KaraokeName(kind));
    w.Key("start").Number(static_cast<double>(start));
    w.Key("duration").Number(static_cast<double>(duration));
    if (fill) w.Key("fill").Number(*fill);
    w.Close('}');
}

// A scale of 0 marks a run that is not a drawing; the path is then ignored, so callers can pass it
// without checking.
void DrawingField(JsonWriter& w, int scale, double baselineOffset, const PathView& path) {
    if (scale == 0) return;
    w.Key("drawing").Open('{').Key("scale").Number(scale);
    w.Key("baselineOffset").Number(baselineOffset);
    w.Key("path").String(PathText(path)).Close('}');
}

// Callers pass both shapes and the kind picks one. rect must point to four doubles in the order
// left, top, right, bottom; any kind but None and Rectangle is written as a path.
void ClipField(JsonWriter& w, ClipKind kind, bool inverse, const double* rect,
               const PathView& path) {
    if (kind == ClipKind::None) return;
    w.Key("clip").Open('{').Key("inverse").Bool(inverse);
    if (kind == ClipKind::Rectangle) {
        w.Key("rect").Open('[');
        for (int i = 0; i < 4; ++i) w.Number(rect[i]);
        w.Close(']');
    } else {
        w.Key("path").String(PathText(path));
    }
    w.Close('}');
}

// Starts a line of runs at each break: [[run, run], [run]].
template <typename Runs, typename Write>
void LinesField(JsonWriter& w, const Runs& runs, Write write) {
    w.Key("lines").Open('[');
    bool open = false;
    for (const auto& run : runs) {
        // The first run opens a line whether or not it has breakBefore, so a break there makes no
        // empty line in front. Without runs the result is an empty array.
        if (!open || run.breakBefore) {
            if (open) w.Close(']');
            w.Open('[');
            open = true;
        }
        write(run);
    }
    if (open) w.Close(']');
    w.Close(']');
}

}  // namespace

std::string DocumentJson(const Document& doc) {
    JsonWriter w;
    w.Open('{').Key("document").Open('{');
    w.Key("format").String(FormatName(doc.format));
    w.Key("encoding").String(EncodingName(doc.encoding));
    w.Key("playRes").Open('[').Number(doc.playResX).Number(doc.playResY).Close(']');
    w.Key("wrapStyle").Number(doc.wrapStyle);
    w.Key("scaledBorderAndShadow").Bool(doc.scaledBorderAndShadow);
    w.Key("colourMatrix").String(MatrixName(doc.colourMatrix));
    w.Key("timer").Number(doc.timerPercent);
    w.Key("fonts").Open('[');
    for (const EmbeddedFont& font : doc.fonts) {
        // Only the size of the font's data is written, not the data.
        w.Open('{').Key("name").String(font.name);
        w.Key("bytes").Number(static_cast<double>(font.data.size())).Close('}');
    }
    w.Close(']');
    w.Key("cues").Number(static_cast<double>(doc.cues.size()));
    w.Key("issues").Number(static_cast<double>(doc.issues.size()));
    w.Close('}').Close('}');
    return w.Take();
}

// The cue must belong to doc: its extras, runs, styles, text and paths are all looked up there.
std::string CueJson(const Document& doc, const Cue& cue) {
    const CueExtras& extras = doc.ExtrasOf(cue);
    JsonWriter w;
    // Times are cast to double, which holds whole numbers exactly up to 2^53, far beyond any real
    // cue time in milliseconds.
    w.Open('{').Key("start").Number(static_cast<double>(cue.startMs));
    w.Key("end").Number(static_cast<double>(cue.endMs));
    w.Key("format").String(FormatName(doc.format));
    w.Key("encoding").String(EncodingName(doc.encoding));
    w.Key("alignment").Number(cue.alignment);
    if (cue.position) w.Key("position").Point(*cue.position);
    if (extras.move) {
        w.Key("move")
            .Open('{')
            .Key("from")
            .Point(extras.move->from)
            .Key("to")
            .Point(extras.move->to);
        // These are the times of the move, inside its own object, apart from the cue's start and
        // end above.
        w.Key("start").Number(static_cast<double>(extras.move->startMs));
        w.Key("end").Number(static_cast<double>(extras.move->endMs)).Close('}');
    }
    if (extras.origin) w.Key("origin").Point(*extras.origin);
    w.Key("margins").Open('{').Key("left").Number(cue.margins.left);
    w.Key("right")
        .Number(cue.margins.right)
        .Key("vertical")
        .Number(cue.margins.vertical)
        .Close('}');
    w.Key("borderStyle").Number(static_cast<int>(cue.borderStyle));
    // A negative value is left out here, whereas EvaluatedJson writes the wrap style
    // unconditionally.
    if (cue.wrapStyle >= 0) w.Key("wrapStyle").Number(cue.wrapStyle);
    // One nonzero side is enough to write both: a fade-in of 200 without a fade-out gives [200,
    // 0].
    if (cue.fadeInMs != 0 || cue.fadeOutMs != 0) {
        w.Key("fade").Open('[').Number(static_cast<double>(cue.fadeInMs));
        w.Number(static_cast<double>(cue.fadeOutMs)).Close(']');
    }
    if (extras.fade) {
        w.Key("complexFade").Open('{').Key("alpha").Open('[');
        for (const int a : extras.fade->alpha) w.Number(a);
        w.Close(']').Key("times").Open('[');
        for (const std::int64_t t : extras.fade->times) w.Number(static_cast<double>(t));
        w.Close(']').Close('}');
    }
    const double rect[4] = {extras.clip.left, extras.clip.top, extras.clip.right,
                            extras.clip.bottom};
    ClipField(w, extras.clip.kind, extras.clip.inverse, rect,
              doc.PathOf(extras.clip.firstCommand, extras.clip.commandCount));
    AnimationsField(w, doc, extras.firstAnimation, extras.animationCount);
    w.Key("layer").Number(cue.layer).Key("stackLevel").Number(cue.stackLevel);
    w.Key("animated").Bool(cue.animated);
    w.Key("playRes").Open('[').Number(doc.playResX).Number(doc.playResY).Close(']');
    // The lambda writes into the same writer, so each run's object lands in the line array
    // LinesField has just opened. breakBefore gets no key, as the nesting shows it.
    LinesField(w, doc.RunsOf(cue), [&](const Run& run) {
        const RunStyle& style = doc.StyleOf(run);
        w.Open('{').Key("text").String(doc.TextOf(run));
        StyleFields(w, style, doc.FontNameOf(style));
        KaraokeField(w, run.karaoke, run.karaokeStartMs, run.karaokeDurationMs, nullptr);
        DrawingField(w, style.drawingScale, style.drawingBaselineOffset,
                     doc.PathOf(run.firstCommand, run.commandCount));
        AnimationsField(w, doc, style.firstAnimation, style.animationCount);
        w.Close('}');
    });
    w.Close('}');
    return w.Take();
}

// ms is only reported as "at" and computes nothing, so the caller must pass the moment the cue was
// evaluated for.
std::string EvaluatedJson(const Document& doc, const EvaluatedCue& cue, std::int64_t ms) {
    // cue.cue is an unchecked index into doc.cues; the start and end times come from that stored
    // cue.
    const Cue& source = doc.cues[cue.cue];
    JsonWriter w;
    w.Open('{').Key("at").Number(static_cast<double>(ms));
    w.Key("cue").Number(static_cast<double>(cue.cue));
    w.Key("start").Number(static_cast<double>(source.startMs));
    w.Key("end").Number(static_cast<double>(source.endMs));
    w.Key("alignment").Number(cue.alignment);
    if (cue.position) w.Key("position").Point(*cue.position);
    if (cue.origin) w.Key("origin").Point(*cue.origin);
    w.Key("margins").Open('{').Key("left").Number(cue.margins.left);
    w.Key("right")
        .Number(cue.margins.right)
        .Key("vertical")
        .Number(cue.margins.vertical)
        .Close('}');
    w.Key("borderStyle").Number(static_cast<int>(cue.borderStyle));
    w.Key("wrapStyle").Number(cue.wrapStyle);
    // A single number for this moment, unlike the pair of durations CueJson writes under the same
    // key.
    w.Key("fade").Number(cue.fade);
    const double rect[4] = {cue.clip.left, cue.clip.top, cue.clip.right, cue.clip.bottom};
    ClipField(w, cue.clip.kind, cue.clip.inverse, rect, cue.clip.path);
    w.Key("layer").Number(cue.layer).Key("stackLevel").Number(cue.stackLevel);
    w.Key("animated").Bool(cue.animated);
    LinesField(w, cue.runs, [&](const EvaluatedRun& run) {
        w.Open('{').Key("text").String(Utf16ToUtf8(run.text));
        StyleFields(w, run, run.fontName);
        KaraokeField(w, run.karaoke.kind, run.karaoke.startMs, run.karaoke.durationMs,
                     &run.karaoke.fill);
        DrawingField(w, run.drawingScale, run.drawingBaselineOffset, run.drawing);
        w.Close('}');
    });
    w.Close('}');
    return w.Take();
}

}  // namespace subdump
