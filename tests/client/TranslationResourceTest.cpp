// The plug-in carries its Hungarian translation as a resource of its own library.
#include "plugin/PluginInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <gtest/gtest.h>

// The resource functions rcc writes for the plug-in's bundle.
int qInitResources_selvaran_resources();
int qCleanupResources_selvaran_resources();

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

// The translation travels in the bundle "selvaran_resources": unregistering that
// bundle takes the file away, registering it again brings it back.
TEST(TranslationResourceTest, TheTranslationIsInTheBundleSelvaranResources)
{
    ASSERT_FALSE(vantor::plugins::PluginInfo::name().isEmpty());
    const QString path = QStringLiteral(":/selvaran_plugin/hu.qm");
    ASSERT_TRUE(QFile::exists(path));
    qCleanupResources_selvaran_resources();
    EXPECT_FALSE(QFile::exists(path));
    qInitResources_selvaran_resources();
    EXPECT_TRUE(QFile::exists(path));
    QTranslator translator;
    EXPECT_TRUE(translator.load(path));
}

} // namespace
