// A library loaded after the test program has registered mechtest::lib::Widget
// and mechtest::lib::Widget::Part in DTOSerializers: it registers both keys again
// with other handlers.
#include "tests/registry/mechanism/Widget.h"

VEXO_SERIALIZATION_REGISTER(DTOSerializers, SecondHandlers, mechtest, lib, Widget)
VEXO_SERIALIZATION_REGISTER_NESTED(DTOSerializers, SecondHandlers, mechtest, lib, Widget, Part)
