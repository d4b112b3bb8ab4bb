// The window's translations as the plug-in file embeds them: both files under ":/KinolytLink/",
// stored uncompressed, in the resource format of the release's toolkit (format 1 carries no
// modification time; 2 and 3 do), registered and unregistered on request. Built for the oldest
// releases as well.
#include "plugin/main_window_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QResource>
#include <QTranslator>

#include "platform/maya/release_values.h"

namespace kinolyt::plugin {
namespace {

TEST(WindowTranslationResources, EmbeddedUncompressedInTheReleasesFormat) {
  int argc = 1;
  char name[] = "window_translations";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);

  InitTranslationResources();
  InitTranslationResources();  // twice does no harm
  struct Case {
    const char* path;
    const char* connect;     // what "Connect" reads in that language
    const char* connection;  // and "Connection"
  };
  for (const Case& c : {Case{kChineseTranslation, "连接", "连接"}, Case{kEnglishTranslation, "Connect", "Connection"}}) {
    const QResource resource(QString::fromUtf8(c.path));
    ASSERT_TRUE(resource.isValid()) << c.path;
    EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression) << c.path;
    EXPECT_EQ(resource.lastModified().isValid(), maya::kBuildRelease.resourceFormatVersion >= 2) << c.path;
    QTranslator translator;
    ASSERT_TRUE(translator.load(QString::fromUtf8(c.path))) << c.path;
    EXPECT_EQ(translator.translate("MainWindow", "Connect").toStdString(), c.connect);
    EXPECT_EQ(translator.translate("MainWindow", "Connection").toStdString(), c.connection);
  }

  CleanupTranslationResources();
  EXPECT_FALSE(QResource(QString::fromUtf8(kChineseTranslation)).isValid());
  InitTranslationResources();
  EXPECT_TRUE(QResource(QString::fromUtf8(kChineseTranslation)).isValid());
}

}  // namespace
}  // namespace kinolyt::plugin
