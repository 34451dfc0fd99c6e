// What another process holds: its modules, pagefile usage and handles.
#include "e2e_driver.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>

#include "win/unique_handle.h"

namespace e2e {

namespace {

std::wstring Lower(std::wstring_view text) {
    std::wstring out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return out;
}

// The layout NtQuerySystemInformation(SystemHandleInformation) fills; declared here
// because not every SDK's winternl.h has it.
struct HandleEntry {
    // Order and widths must match what the system writes, since the raw buffer is read through
    // this type. In a 64-bit build one entry takes 24 bytes: 8 up to value, 8 for the pointer, 4
    // for the mask and 4 of padding.
    ULONG ownerProcessId;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ACCESS_MASK access;
};
struct HandleTable {
    ULONG count;
    // Stands for count entries laid end to end, not for one.
    HandleEntry entries[1];
};
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
using QuerySystemInformationFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

}  // namespace

std::vector<std::wstring> LoadedModules(DWORD processId) {
    std::vector<std::wstring> modules;
    // Both flags are needed for a 64-bit caller to see a 32-bit process's modules as well. A
    // failed snapshot gives an empty list, so HasModule then answers false.
    const win::UniqueFile snapshot(
        CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processId));
    if (!snapshot) return modules;
    MODULEENTRY32W entry{};
    // Module32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot.get(), &entry); more;
         more = Module32NextW(snapshot.get(), &entry)) {
        modules.push_back(Lower(entry.szModule));
    }
    return modules;
}

bool HasModule(DWORD processId, std::wstring_view moduleName) {
    const std::wstring wanted = Lower(moduleName);
    const auto modules = LoadedModules(processId);
    return std::find(modules.begin(), modules.end(), wanted) != modules.end();
}

size_t PagefileBytes(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
    return counters.PagefileUsage;
}

size_t HandleCount(DWORD processId) {
    const auto query = reinterpret_cast<QuerySystemInformationFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    std::vector<BYTE> buffer(1 << 16);
    LONG status = kInfoLengthMismatch;
    // The table can grow between calls, so each retry at least doubles the buffer and adds slack
    // to the size asked for. Doubling alone goes from 64 KiB to 8 MiB at the eighth attempt.
    for (int attempt = 0; attempt < 8 && status == kInfoLengthMismatch; ++attempt) {
        ULONG needed = 0;
        status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                       &needed);
        if (status == kInfoLengthMismatch) {
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
        }
    }
    // Failure codes are negative as a LONG, including a length mismatch left after the last
    // attempt.
    if (status < 0) return 0;
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    size_t count = 0;
    for (ULONG i = 0; i < table->count; ++i) {
        if (table->entries[i].ownerProcessId == processId) ++count;
    }
    return count;
}

}  // namespace e2e
