// The configuration-dialog interface: its type is the dialog's type, and its meta
// object adds nothing to the host's dialog meta object.
#include "common/ISelvaranConfigurationDialog.h"
#include "host/client/DialogBase.h"

#include <QMetaMethod>

#include <gtest/gtest.h>

namespace {

using vantor::common::ISelvaranConfigurationDialog;
using vantor::common::details::IDialogBaseMeta;
using vantor::common::details::ISelvaranConfigurationDialogMeta;

// The shape of the plug-in's dialog: the host's dialog base and the interface.
class ProbeDialog : public vantor::client::DialogBase, public ISelvaranConfigurationDialog
{
};

TEST(ConfigurationDialogInterfaceTest, TypeAndMetaObject)
{
    ProbeDialog dialog;
    vantor::common::IDialogBase& base = dialog;
    EXPECT_EQ(base.getDialogType(), std::type_index(typeid(ISelvaranConfigurationDialog)));
    EXPECT_EQ(base.getComponentType(), std::type_index(typeid(ISelvaranConfigurationDialog)));
    EXPECT_EQ(base.dialog(), &dialog);
    ASSERT_TRUE(dialog.meta());
    EXPECT_EQ(dialog.meta(), base.baseMeta());

    const QMetaObject& meta = ISelvaranConfigurationDialogMeta::staticMetaObject;
    EXPECT_STREQ(meta.className(), "vantor::common::details::ISelvaranConfigurationDialogMeta");
    EXPECT_EQ(meta.superClass(), &IDialogBaseMeta::staticMetaObject);
    EXPECT_EQ(meta.methodCount(), IDialogBaseMeta::staticMetaObject.methodCount());
    EXPECT_EQ(meta.propertyCount(), IDialogBaseMeta::staticMetaObject.propertyCount());
}

} // namespace
