/*
 * Loads subtitles from a file or from memory into a Document, or gives a status and a sentence
 * saying why not. Both ways end in Load, which checks for media signatures, size and binary data,
 * then decodes, detects the format, parses, stacks the cues and words the result. Issues the
 * parser notes do not fail the load by themselves: they stay in the document, and the message
 * counts them and quotes the first. The public loaders catch exceptions and answer with a failed
 * result instead.
 */
#include "subtitles/subtitle_loader.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include "subtitles/binary_text.h"
#include "subtitles/cue_order.h"
#include "subtitles/cue_selection.h"
#include "subtitles/format_detection.h"
#include "subtitles/microdvd_parser.h"
#include "subtitles/srt_parser.h"
#include "subtitles/ssa_parser.h"
#include "subtitles/stacking.h"
#include "subtitles/text_decoding.h"
#include "subtitles/vtt_parser.h"

namespace subtitles {
namespace {

// Every signature below lies within this many leading bytes.
constexpr std::size_t kHeadBytes = 4096;

struct Signature {
    std::size_t offset;
    std::string_view bytes;
    const char* kind;
};

using namespace std::string_view_literals;

// The sv suffix keeps NUL bytes in the count: "\x00\x00\x01\xBA" is four bytes here, but as a
// plain C string it would be empty and match every file.
const Signature kSignatures[] = {
    {0, "RIFF"sv, "RIFF (AVI, WAV)"},
    {0, "RIFX"sv, "RIFF (AVI, WAV)"},
    {4, "ftyp"sv, "MP4/QuickTime"},
    {4, "moov"sv, "QuickTime"},
    {4, "mdat"sv, "QuickTime"},
    {0, "\x1A\x45\xDF\xA3"sv, "Matroska/WebM"},
    {0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv, "ASF (WMV, WMA)"},
    {0, "OggS\0"sv, "Ogg"},
    {0, "fLaC"sv, "FLAC"},
    {0, "FLV\x01"sv, "Flash video"},
    {0, ".RMF"sv, "RealMedia"},
    {0, "\x00\x00\x01\xBA"sv, "MPEG program stream"},
    {0, "\x00\x00\x01\xB3"sv, "MPEG video"},
    {0, "\x89PNG\r\n\x1A\n"sv, "PNG"},
    {0, "\xFF\xD8\xFF"sv, "JPEG"},
    {0, "GIF87a"sv, "GIF"},
    {0, "GIF89a"sv, "GIF"},
    {0, "\xFF\xFB"sv, "MP3"},
    {0, "\xFF\xF3"sv, "MP3"},
    {0, "\xFF\xF2"sv, "MP3"},
};

const char* MediaKind(std::string_view head) {
    for (const Signature& signature : kSignatures) {
        // The size test comes first because substr throws when the offset lies past the end; a
        // file too short for a signature just does not match.
        if (head.size() >= signature.offset + signature.bytes.size() &&
            head.substr(signature.offset, signature.bytes.size()) == signature.bytes) {
            return signature.kind;
        }
    }
    // ID3v2 tag before MP3 audio: "ID3", a major version 2..4, a minor below 0xFF.
    if (head.size() >= 5 && head.starts_with("ID3") && head[3] >= 2 && head[3] <= 4 &&
        static_cast<unsigned char>(head[4]) != 0xFF) {
        return "MP3 (ID3)";
    }
    // MPEG transport stream: a sync byte every 188 bytes.
    if (head.size() >= 2 * 188 + 1 && head[0] == 0x47 && head[188] == 0x47 && head[376] == 0x47) {
        // One 0x47 is the letter 'G', which text may well begin with, so three of them are asked
        // for, at 0, 188 and 376.
        return "MPEG transport stream";
    }
    return nullptr;
}

LoadResult Failure(LoadStatus status, std::string message) {
    LoadResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

std::string TooLargeMessage() {
    return "The file is larger than " + std::to_string(kMaxSubtitleFileBytes >> 20) +
           " MiB, too large for subtitles.";
}

LoadResult MediaFailure(const char* kind) {
    return Failure(LoadStatus::MediaFile,
                   std::string("The file is a media file (") + kind + "), not subtitles.");
}

// The detected format only picks the parser; Load does not store it in doc, so the name in the
// final message is whatever doc.format holds after this call.
void Parse(SubtitleFormat format, std::string_view text, double frameRate, Document& doc) {
    switch (format) {
        case SubtitleFormat::SubRip:
            ParseSubRip(text, doc);
            return;
        case SubtitleFormat::WebVtt:
            ParseWebVtt(text, doc);
            return;
        case SubtitleFormat::MicroDvd:
            ParseMicroDvd(text, frameRate, doc);
            return;
        case SubtitleFormat::SubStationAlpha:
        case SubtitleFormat::AdvancedSubStationAlpha:
            ParseSubStationAlpha(text, doc);
            return;
    }
}

// Stacks the cues and counts the most shown at once in one look over them, as
// long as they are in start order and none ends before it starts; false at the
// first that is not (most files have neither).
bool StackAndCount(std::vector<Cue>& cues, Crowd& crowd) {
    StackLevels levels;
    CrowdCount count;
    std::int64_t lastStart = std::numeric_limits<std::int64_t>::min();
    for (Cue& cue : cues) {
        // Cues before this one have levels by now, but crowd is not written. Load runs this again
        // after sorting, and Place then sets each level anew.
        if (cue.endMs < cue.startMs || cue.startMs < lastStart) return false;
        lastStart = cue.startMs;
        levels.Place(cue);
        count.Add(cue);
    }
    crowd = count.Most();
    return true;
}

LoadResult Load(std::string_view bytes, double frameRate) {
    // Before the size check, so that a large video is named as media rather than as too large.
    // LoadSubtitleFile has looked already, but bytes from LoadSubtitles come here unseen.
    if (const char* kind = MediaKind(bytes.substr(0, kHeadBytes))) return MediaFailure(kind);
    if (bytes.size() > kMaxSubtitleFileBytes) {
        return Failure(LoadStatus::TooLarge, TooLargeMessage());
    }
    if (bytes.empty()) return Failure(LoadStatus::UnknownFormat, "The file is empty.");

    // Wide text is judged after decoding instead, since its raw bytes are not characters yet: in
    // UTF-16 a plain "A" already holds a zero byte.
    const bool wide = SniffWideEncoding(bytes) != TextEncoding::Utf8;
    if (!wide && LooksBinary(bytes)) {
        return Failure(LoadStatus::Binary, "The file holds binary data, not text.");
    }
    // The views below may point into bytes, storage or withoutNuls, so none of these may change
    // until Parse has run.
    std::string storage;
    const DecodedText decoded = DecodeText(bytes, storage);
    if (wide && LooksBinary(decoded.text)) {
        return Failure(LoadStatus::Binary, "The file holds binary data, not text.");
    }

    std::string withoutNuls;
    const std::string_view text =
        decoded.mayHoldNul ? ReplaceNulCharacters(decoded.text, withoutNuls) : decoded.text;

    const std::optional<SubtitleFormat> format = DetectFormat(text);
    if (!format) {
        return Failure(LoadStatus::UnknownFormat,
                       "The file is text, but not SubRip, SubStation Alpha, WebVTT or MicroDVD.");
    }
    Document doc;
    Parse(*format, text, frameRate, doc);
    doc.encoding = decoded.encoding;
    storage = std::string();  // the cues hold their own text now
    withoutNuls = std::string();

    Crowd crowd;
    if (!StackAndCount(doc.cues, crowd)) {
        // Only cues that end before they start go; one with equal times stays. Dropping them adds
        // no issue, so the message counts just the cues left.
        std::erase_if(doc.cues, [](const Cue& cue) { return cue.endMs < cue.startMs; });
        SortCuesByStart(doc.cues);
        StackAndCount(doc.cues, crowd);  // in order now, none backwards
    }
    if (crowd.count > kMaxCuesDrawnAtOnce) {
        // Not tied to one line of the file: line 0.
        doc.issues.push_back({0, std::to_string(crowd.count) + " cues are shown at once at " +
                                     std::to_string(crowd.atMs) + " ms; only the first " +
                                     std::to_string(kMaxCuesDrawnAtOnce) + " are drawn"});
    }

    std::string description =
        std::string(" (") + FormatName(doc.format) + ", " + EncodingName(doc.encoding) + ")";
    if (!doc.issues.empty()) {
        const ParseIssue& first = doc.issues.front();
        description += "; stepped over " + std::to_string(doc.issues.size()) +
                       (doc.issues.size() == 1 ? " problem" : " problems") +
                       ", the first at line " + std::to_string(first.line) + ": " + first.message;
    }
    if (doc.cues.empty()) {
        return Failure(LoadStatus::Empty, "The file holds no cue" + description + ".");
    }
    LoadResult result;
    result.status = LoadStatus::Ok;
    result.message = "Loaded " + std::to_string(doc.cues.size()) +
                     (doc.cues.size() == 1 ? " cue" : " cues") + description + ".";
    result.document = std::move(doc);
    return result;
}

LoadResult OutOfMemory() {
    return Failure(LoadStatus::Unreadable, "Not enough memory to load the file.");
}

}  // namespace

const char* StatusName(LoadStatus status) {
    switch (status) {
        case LoadStatus::Ok:
            return "ok";
        case LoadStatus::NotFound:
            return "not-found";
        case LoadStatus::Unreadable:
            return "unreadable";
        case LoadStatus::TooLarge:
            return "too-large";
        case LoadStatus::Binary:
            return "binary";
        case LoadStatus::MediaFile:
            return "media-file";
        case LoadStatus::UnknownFormat:
            return "unknown-format";
        case LoadStatus::Empty:
            return "empty";
    }
    return "unknown";
}

LoadResult LoadSubtitles(std::string_view bytes, double frameRate) {
    try {
        // bad_alloc has its own handler ahead of the catch-all, as handlers are tried in order and
        // it would otherwise get the vaguer message.
        return Load(bytes, frameRate);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    } catch (...) {
        return Failure(LoadStatus::Unreadable, "The file could not be loaded.");
    }
}

LoadResult LoadSubtitles(std::span<const std::byte> bytes, double frameRate) {
    return LoadSubtitles(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), frameRate);
}

LoadResult LoadSubtitleFile(const std::filesystem::path& path, double frameRate) {
    try {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        // Asked before error, which may be set for a missing file too and would give the vaguer
        // message.
        if (status.type() == fs::file_type::not_found) {
            return Failure(LoadStatus::NotFound, "The file does not exist.");
        }
        if (error)
            return Failure(LoadStatus::Unreadable,
                           "The file could not be examined: " + error.message() + ".");
        if (fs::is_directory(status))
            return Failure(LoadStatus::Unreadable, "The path is a folder, not a file.");
        // Opening a pipe could wait for a writer, and a device has no size to check.
        if (!fs::is_regular_file(status)) {
            return Failure(LoadStatus::Unreadable, "The path is a device or pipe, not a file.");
        }
        // A failure here is not fatal: error then keeps size from being used below, and the read
        // loop holds the bound by itself.
        const std::uintmax_t size = fs::file_size(path, error);

        std::ifstream in(path, std::ios::binary);
        if (!in) return Failure(LoadStatus::Unreadable, "The file could not be opened.");
        // The head first: a video chosen by mistake, however large, is told
        // apart without reading the rest.
        std::string bytes(kHeadBytes, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        if (const char* kind = MediaKind(bytes)) return MediaFailure(kind);
        if (!error && size > kMaxSubtitleFileBytes) {
            return Failure(LoadStatus::TooLarge, TooLargeMessage());
        }
        // eof is set only when the read ran past the end. A file of exactly 4096 bytes goes on to
        // the loop, which finds nothing more.
        if (in.eof()) return Load(bytes, frameRate);

        // The rest, never more than the bound (the file may have grown since).
        if (!error) bytes.reserve(static_cast<std::size_t>(size) + 1);
        constexpr std::size_t kChunk = 1 << 20;
        while (in && bytes.size() <= kMaxSubtitleFileBytes) {
            const std::size_t before = bytes.size();
            // One byte above the bound is let in, so that a file that grew ends at
            // kMaxSubtitleFileBytes + 1 and Load reports it as too large.
            const std::size_t want =
                std::min<std::size_t>(kChunk, kMaxSubtitleFileBytes + 1 - before);
            bytes.resize(before + want);
            in.read(bytes.data() + before, static_cast<std::streamsize>(want));
            // Cuts off the zeros that resize added where the read came up short.
            bytes.resize(before + static_cast<std::size_t>(in.gcount()));
        }
        // Only bad means a read error; running into the end sets eof and fail, which is how the
        // loop normally stops.
        if (in.bad()) return Failure(LoadStatus::Unreadable, "The file could not be read.");
        return Load(bytes, frameRate);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    } catch (...) {
        return Failure(LoadStatus::Unreadable, "The file could not be read.");
    }
}

}  // namespace subtitles
