// Fakes of the DirectShow objects and of the subtitle filter, registered for the
// real class identifiers so the production CoCreateInstance path runs unchanged.
// Every fake writes what it is asked into one log; the script says how it answers.
#pragma once

#include <string>
#include <vector>

#include <dshow.h>

namespace fakes {

struct Script {
    bool graphCreatable = true;
    bool builderCreatable = true;
    bool vobSubCreatable = true;
    bool answersMediaControl = true;
    bool answersVideoWindow = true;
    // AddSourceFilter hands out a source whose one output pin offers these major
    // types; none when the source is missing (the file could not be opened).
    bool sourceOpens = true;
    std::vector<GUID> sourceMajorTypes = {MEDIATYPE_Stream};
    // What the subtitle filter answers for IDirectVobSub; with S_FALSE it still
    // hands out a reference, as a careless filter would.
    HRESULT vobSubQuery = S_OK;
    // RenderStream results, in call order; missing entries succeed.
    std::vector<HRESULT> renderStream;
};

// The fakes' shared state: reset by each ClassRegistrations.
Script& CurrentScript();
std::vector<std::wstring>& Log();

// Registers class objects for the filter graph manager, the capture graph builder,
// the subtitle filter, the audio renderer, the Video Mixing Renderer and the GDI
// Video Renderer for as long as it lives. (Wine hands out a registered class object
// whatever class context the creation asks for, so the contexts go unchecked here.)
// Creations are logged as "create <tag>", last releases as "free <tag>".
class ClassRegistrations {
  public:
    explicit ClassRegistrations(bool registerVobSub = true);
    ~ClassRegistrations();
    ClassRegistrations(const ClassRegistrations&) = delete;
    ClassRegistrations& operator=(const ClassRegistrations&) = delete;

  private:
    std::vector<DWORD> cookies_;
};

// Records the class identifier and class context of every CoCreateInstance made
// through this executable's import of it, for as long as it lives (one at a time).
class CreationSpy {
  public:
    struct Creation {
        CLSID clsid;
        DWORD context;
    };
    CreationSpy();
    ~CreationSpy();
    CreationSpy(const CreationSpy&) = delete;
    CreationSpy& operator=(const CreationSpy&) = delete;

    bool Installed() const { return slot_ != nullptr; }
    const std::vector<Creation>& Creations() const;

  private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

// The fake's name in the log ("graph", "builder", "source", "vobsub", "audio", "vmr",
// "gdi", "control", "window"), "null" for none, "other" for an object that is no fake.
std::wstring TagOf(IUnknown* object);
// The log's spelling of a major type: "Video", "Stream", "Audio", "null" or "other".
std::wstring MajorTypeName(const GUID* type);
// An IBaseFilter whose only output pin offers `majorTypes`; one reference owned by
// the caller.
IBaseFilter* NewSource(const std::vector<GUID>& majorTypes, const wchar_t* tag = L"source");

}  // namespace fakes
