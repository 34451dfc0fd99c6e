// The filter as the graph manager sees it before any stream: its two pins, their
// names and directions, its name and graph once added.
#include <gtest/gtest.h>

#include <string>

#include "support/graph_support.h"

namespace filter_tests {
namespace {

// Follows one filter from creation, through its listed pins, into a graph and out again. The rows
// give the order in which the enumerator must list the pins, and each listed pin must be the same
// object FindPin returns for that id.
TEST(FilterObject, TwoPinsFoundByIdAndItsNameInTheGraph) {
    // Declared first so that it is destroyed last, after the interface pointers below have been
    // released.
    ComApartment com;
    ComPtr<IBaseFilter> filter = NewSubtitleFilter();
    ASSERT_TRUE(filter);

    struct PinRow {
        const wchar_t* id;
        PIN_DIRECTION direction;
    } rows[] = {{L"In", PINDIR_INPUT}, {L"Out", PINDIR_OUTPUT}};
    ComPtr<IEnumPins> pins;
    ASSERT_HRESULT_SUCCEEDED(filter->EnumPins(&pins));
    for (const PinRow& row : rows) {
        // Copying wide characters one by one into a narrow string is enough here, as both ids are
        // ASCII.
        SCOPED_TRACE(std::string(row.id, row.id + std::wcslen(row.id)));
        ComPtr<IPin> listed;
        ASSERT_EQ(pins->Next(1, &listed, nullptr), S_OK);
        ComPtr<IPin> found;
        ASSERT_HRESULT_SUCCEEDED(filter->FindPin(row.id, &found));
        EXPECT_EQ(listed.Get(), found.Get());
        PIN_INFO info{};
        ASSERT_HRESULT_SUCCEEDED(found->QueryPinInfo(&info));
        EXPECT_EQ(info.pFilter, filter.Get());
        EXPECT_EQ(info.dir, row.direction);
        EXPECT_STREQ(info.achName, row.id);
        // QueryPinInfo added a reference to the filter it reported.
        info.pFilter->Release();
        LPWSTR id = nullptr;
        ASSERT_HRESULT_SUCCEEDED(found->QueryId(&id));
        EXPECT_STREQ(id, row.id);
        CoTaskMemFree(id);
        // Nothing connected yet: nothing to offer downstream, nothing to report.
        ComPtr<IPin> peer;
        EXPECT_EQ(found->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
        EXPECT_EQ(peer.Get(), nullptr);
    }
    ComPtr<IPin> none;
    // The loop took both pins, so a third request finds the list exhausted.
    EXPECT_EQ(pins->Next(1, &none, nullptr), S_FALSE);
    // An id must match whole: "Input" begins with "In" but names no pin.
    EXPECT_EQ(filter->FindPin(L"Input", &none), VFW_E_NOT_FOUND);

    ComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(filter.Get(), L"DirectVobSub"));
    FILTER_INFO info{};
    ASSERT_HRESULT_SUCCEEDED(filter->QueryFilterInfo(&info));
    EXPECT_STREQ(info.achName, L"DirectVobSub");
    const ComPtr<IFilterGraph> joined = Adopt(info.pGraph);
    ComPtr<IFilterGraph> expected;
    // Ask for the same interface on both sides, so that the raw pointers can be compared.
    graph.As(&expected);
    EXPECT_EQ(joined.Get(), expected.Get());
    ASSERT_HRESULT_SUCCEEDED(graph->RemoveFilter(filter.Get()));
    // Removal must clear the graph pointer, which also leaves no reference to release from this
    // second query.
    ASSERT_HRESULT_SUCCEEDED(filter->QueryFilterInfo(&info));
    EXPECT_EQ(info.pGraph, nullptr);
}

}  // namespace
}  // namespace filter_tests
