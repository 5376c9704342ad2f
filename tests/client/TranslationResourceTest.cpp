// The plug-in carries its Hungarian translation as a resource of its own library.
#include "plugin/PluginInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

const char* const kContext = "vantor::client::SelvaranConfigurationDialog";

TEST(TranslationResourceTest, HungarianTranslationIsAResourceOfThePlugin)
{
    // Referencing the library keeps it linked, and with it its resources.
    ASSERT_FALSE(vantor::plugins::PluginInfo::name().isEmpty());
    ASSERT_TRUE(QFile::exists(":/selvaran_plugin/hu.qm"));

    QTranslator translator;
    ASSERT_TRUE(translator.load(":/selvaran_plugin/hu.qm"));
    EXPECT_EQ(translator.translate(kContext, "Health check"), QString::fromUtf8("Ellenőrzés"));
    EXPECT_EQ(translator.translate(kContext, "Serial number"), QString::fromUtf8("Sorozatszám"));
    EXPECT_EQ(translator.translate(kContext, "Serial Number"), QString::fromUtf8("Sorozatszám"));
    // Kept as written: no translation, and nothing in other contexts.
    EXPECT_TRUE(translator.translate(kContext, "https://").isEmpty());
    EXPECT_TRUE(translator.translate("QObject", "Please wait...").isEmpty());
}

} // namespace
