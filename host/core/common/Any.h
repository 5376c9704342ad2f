#pragma once

// The host's type-erased value holder: one copy of a value of any copyable type.
// It carries dialog open arguments and replacement functions across the plug-in
// boundary, so the held type is compared by its type name (a type seen from the host
// and from the plug-in is the same type even where the two libraries each have their
// own type descriptor).

#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace vexo {

class bad_any_cast : public std::bad_cast
{
public:
    const char *what() const noexcept override { return "bad any cast"; }
};

class any
{
public:
    any() = default;

    template<typename T,
             typename D = std::decay_t<T>,
             typename = std::enable_if_t<!std::is_same<D, any>::value>>
    any(T &&value) : held_(std::make_unique<Holder<D>>(std::forward<T>(value)))
    {
    }

    any(const any &other) : held_(other.held_ ? other.held_->clone() : nullptr) {}
    any(any &&other) noexcept = default;

    any &operator=(const any &other)
    {
        any(other).swap(*this);
        return *this;
    }
    any &operator=(any &&other) noexcept = default;

    template<typename T,
             typename D = std::decay_t<T>,
             typename = std::enable_if_t<!std::is_same<D, any>::value>>
    any &operator=(T &&value)
    {
        any(std::forward<T>(value)).swap(*this);
        return *this;
    }

    void swap(any &other) noexcept { held_.swap(other.held_); }
    void reset() noexcept { held_.reset(); }
    bool has_value() const noexcept { return held_ != nullptr; }
    bool empty() const noexcept { return held_ == nullptr; }

    // The held value's type; typeid(void) when empty.
    const std::type_info &type() const noexcept { return held_ ? held_->type() : typeid(void); }

    template<typename T>
    const T *get() const noexcept
    {
        if (!held_ || !sameType(held_->type(), typeid(T)))
            return nullptr;
        return &static_cast<const Holder<T> *>(held_.get())->value;
    }

    static bool sameType(const std::type_info &a, const std::type_info &b) noexcept
    {
        return a == b || std::strcmp(a.name(), b.name()) == 0;
    }

private:
    struct HolderBase
    {
        virtual ~HolderBase() = default;
        virtual const std::type_info &type() const noexcept = 0;
        virtual std::unique_ptr<HolderBase> clone() const = 0;
    };

    template<typename T>
    struct Holder final : HolderBase
    {
        template<typename U>
        explicit Holder(U &&v) : value(std::forward<U>(v))
        {
        }
        const std::type_info &type() const noexcept override { return typeid(T); }
        std::unique_ptr<HolderBase> clone() const override { return std::make_unique<Holder>(value); }
        T value;
    };

    std::unique_ptr<HolderBase> held_;
};

// A copy of the held value; throws bad_any_cast unless the held type is exactly T.
template<typename T>
T any_cast(const any &value)
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    const U *held = value.template get<U>();
    if (!held)
        throw bad_any_cast();
    return *held;
}

// Pointer form: null unless the held type is exactly T.
template<typename T>
const T *any_cast(const any *value) noexcept
{
    return value ? value->template get<T>() : nullptr;
}

} // namespace vexo
