// The configuration-dialog interface: its type is the dialog's type, and its meta
// object adds nothing to the host's dialog meta object; the dialog's own slots.
#include "client/SelvaranConfigurationDialog.h"
#include "common/ISelvaranConfigurationDialog.h"
#include "host/client/framework/DialogBase.h"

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

// The dialog's own meta-object: its eighteen private slots without arguments, in their
// order, and no signals.
TEST(ConfigurationDialogInterfaceTest, DialogSlotsInTheirOrder)
{
    const QMetaObject& meta = vantor::client::SelvaranConfigurationDialog::staticMetaObject;
    EXPECT_STREQ(meta.className(), "vantor::client::SelvaranConfigurationDialog");
    const QList<QByteArray> expected{
        "onhFEAddClicked()",
        "onhFEDeleteClicked()",
        "onhFETableSelectionChanged()",
        "onHfeDoorCheckedChanged()",
        "onUrlChanged()",
        "onSerialChanged()",
        "onHealthCheckRequested()",
        "onGenerateDefaultsRequested()",
        "onSynchronizeRequested()",
        "onSslChanged()",
        "onPasswordChanged()",
        "onCategoryAddClicked()",
        "onCategoryDeleteClicked()",
        "onCategoryTableSelectionChanged()",
        "onCategoryNameChanged()",
        "onCategoryCodeChanged()",
        "onDoorTableSelectionChanged()",
        "onDoorSerialChanged()",
    };
    QList<QByteArray> own;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        EXPECT_EQ(method.methodType(), QMetaMethod::Slot) << method.methodSignature().constData();
        EXPECT_EQ(method.access(), QMetaMethod::Private) << method.methodSignature().constData();
        own << method.methodSignature();
    }
    EXPECT_EQ(own, expected);
}

} // namespace
