#pragma once

// A polymorphic pair: registered with cereal by one library (the host side),
// written and read through a base pointer by another (the plug-in side).

#include <cereal/archives/json.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>

#include <memory>
#include <string>

namespace polytest {

struct Shape
{
    virtual ~Shape() = default;
    virtual std::string kind() const = 0;
    template <class Archive>
    void serialize(Archive&)
    {
    }
};

struct Circle : Shape
{
    int radius = 0;
    std::string kind() const override { return "circle"; }
    template <class Archive>
    void serialize(Archive& archive)
    {
        archive(CEREAL_NVP(radius));
    }
};

} // namespace polytest
