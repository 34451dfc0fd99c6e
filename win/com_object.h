// One IUnknown for every COM object of the program and its tests: ComObject counts
// its own references; ComPart (a pin) counts on the object that owns it. Both
// answer QueryInterface for the interfaces they list and the ones those extend.
#pragma once

#include <dshow.h>

#include <atomic>

namespace win {

template <typename... Interfaces>
struct InterfaceList {};

// The interfaces an interface extends, besides IUnknown: QueryInterface answers
// them too (IBaseFilter for IMediaFilter and IPersist).
template <typename Interface>
struct InterfaceBases {
    using type = InterfaceList<>;
};
template <>
struct InterfaceBases<IMediaFilter> {
    using type = InterfaceList<IPersist>;
};
template <>
struct InterfaceBases<IBaseFilter> {
    using type = InterfaceList<IMediaFilter>;
};
template <>
struct InterfaceBases<IGraphBuilder> {
    using type = InterfaceList<IFilterGraph>;
};
template <>
struct InterfaceBases<IMediaControl> {
    using type = InterfaceList<IDispatch>;
};
template <>
struct InterfaceBases<IVideoWindow> {
    using type = InterfaceList<IDispatch>;
};

// An interface's identifier: its header's __uuidof, or a specialisation for an
// interface declared without one.
template <typename Interface>
struct InterfaceId {
    static const IID& Get() { return __uuidof(Interface); }
};
// MinGW's control.h declares no __uuidof for it.
template <>
struct InterfaceId<IVideoWindow> {
    static const IID& Get() { return IID_IVideoWindow; }
};

namespace detail {

template <typename Interface, typename... Bases>
bool QueryBases(Interface* object, REFIID iid, void** out, InterfaceList<Bases...>);

// `object` as the interface `iid` names, if it is `Interface` or one it extends.
template <typename Interface>
bool QueryChain(Interface* object, REFIID iid, void** out) {
    if (IsEqualIID(iid, InterfaceId<Interface>::Get())) {
        *out = object;
        return true;
    }
    return QueryBases(object, iid, out, typename InterfaceBases<Interface>::type{});
}

template <typename Interface, typename... Bases>
bool QueryBases([[maybe_unused]] Interface* object, [[maybe_unused]] REFIID iid,
                [[maybe_unused]] void** out, InterfaceList<Bases...>) {
    return (QueryChain<Bases>(object, iid, out) || ...);
}

// The first of `Interfaces` stands for IUnknown.
template <typename First, typename... Interfaces, typename Object>
bool Query(Object* object, REFIID iid, void** out) {
    if (IsEqualIID(iid, IID_IUnknown)) {
        *out = static_cast<First*>(object);
        return true;
    }
    return QueryChain<First>(object, iid, out) || (QueryChain<Interfaces>(object, iid, out) || ...);
}

}  // namespace detail

// An object that owns its references: born with one, deleted at the last Release.
// `Derived` may define `HRESULT QueryOther(REFIID, void**)` for what the list does
// not say (it sets *out and counts the reference itself).
template <typename Derived, typename... Interfaces>
class ComObject : public Interfaces... {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (detail::Query<Interfaces...>(static_cast<Derived*>(this), iid, out)) {
            AddRef();
            return S_OK;
        }
        if constexpr (requires(Derived & d) { d.QueryOther(iid, out); }) {
            return static_cast<Derived*>(this)->QueryOther(iid, out);
        } else {
            return E_NOINTERFACE;
        }
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

  private:
    std::atomic<ULONG> references_{1};
};

// A part of another object (a filter's pin): its references are its owner's, so
// the owner lives while anyone holds the part.
template <typename Derived, typename... Interfaces>
class ComPart : public Interfaces... {
  public:
    explicit ComPart(IUnknown& owner) : owner_(owner) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!detail::Query<Interfaces...>(static_cast<Derived*>(this), iid, out))
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return owner_.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return owner_.Release(); }

  protected:
    ~ComPart() = default;
    ComPart(const ComPart&) = delete;
    ComPart& operator=(const ComPart&) = delete;

  private:
    IUnknown& owner_;
};

}  // namespace win
