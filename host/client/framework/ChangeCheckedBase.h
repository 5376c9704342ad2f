#pragma once

namespace vantor {
namespace client {

// Change checking of a dialog: the rules that decide whether closing it would lose
// edits. The default defines none.
class ChangeCheckedBase
{
public:
    virtual ~ChangeCheckedBase() = default;
    virtual void defineRules() {}
};

} // namespace client
} // namespace vantor
