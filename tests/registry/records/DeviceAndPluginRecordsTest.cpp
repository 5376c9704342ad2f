// The plug-in's own records, file results, import errors, mail and plate
// records, firmware, terminal and fingerprint records, and the login and
// plug-in check records: byte arrays, unsigned numbers, enumeration-keyed
// maps, optional flags, exact keys and the texts of the failures.

#include "tests/registry/records/RecordTestSupport.h"

#include "registry/records/SharedRecords.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace recordtest;
using namespace vantor::common;
namespace backend = vantor::backend;

namespace {

// Registry keys are the fully qualified type names; the worker and self-check records live under
// vantor::backend.
const std::string kImportResult = "vantor::common::SelvaranImportResult";
const std::string kWorkerPid = "vantor::backend::SelvaranWorkerPid";
const std::string kSelfCheck = "vantor::backend::SelvaranSelfCheck";
const std::string kFileResult = "vantor::common::FileResultBase";
const std::string kImportError = "vantor::common::ImportErrorErrors";
const std::string kSmtp = "vantor::common::SMTPConnection";
const std::string kLpr = "vantor::common::LPRResult";
const std::string kFirmware = "vantor::common::TerminalFirmware";
const std::string kBundle = "vantor::common::TerminalFirmwareBundle";
const std::string kSlice = "vantor::common::TerminalFirmwareSlice";
const std::string kTerminalInfo = "vantor::common::TerminalFirmwareInfo";
const std::string kAcuInfo = "vantor::common::FirmwareInfo";
const std::string kHeartbeat = "vantor::common::TerminalHeartbeatResponse";
const std::string kInitialization = "vantor::common::TerminalInitializationData";
const std::string kClientData = "vantor::common::InitialClientData";
const std::string kFingerprint = "vantor::common::FingerprintData";
const std::string kFingerprintDto = "vantor::common::FingerprintDto";
const std::string kLoginProvider = "vantor::common::LoginProvider";
const std::string kPluginCheck = "vantor::common::LoadedPluginCheck";

// Exact failure texts that failureOf is expected to report when a JSON value has the wrong type
// for a member: a non-int, a non-unsigned or a non-string value.
const char* const kIntFailure = "rapidjson internal assertion failure: data_.f.flags & kIntFlag";
const char* const kUintFailure = "rapidjson internal assertion failure: data_.f.flags & kUintFlag";
const char* const kStringFailure = "rapidjson internal assertion failure: IsString()";

} // namespace

TEST(PluginRecords, ImportResultStatusByExactName)
{
    // An empty variant writes a default record: status takes the name "Ok" and the counts are 0.
    EXPECT_EQ(valueText(writeVariant(kImportResult, QVariant()), {"value"}),
              "{\"status\":\"Ok\",\"created\":0,\"updated\":0,\"removed\":0}");

    SelvaranImportResult result;
    // Value 9 has no name, so it writes as "", and reading "" afterwards leaves 9 in place.
    result.status_ = SelvaranImportStatus(9);
    EXPECT_EQ(valueText(write(kImportResult, result), {"value", "status"}), "\"\"");
    readPointer(kImportResult, doc("{\"status\": \"\"}"), &result);
    EXPECT_EQ(result.status_, SelvaranImportStatus(9));

    readPointer(kImportResult, doc("{\"status\": \"ConfigError\"}"), &result);
    EXPECT_EQ(result.status_, SelvaranImportStatus::ConfigError);
    // result already holds ConfigError from the line before, so this expectation holds both when
    // the lower-case name is matched and when it is ignored and the value kept.
    readPointer(kImportResult, doc("{\"status\": \"configerror\"}"), &result);
    EXPECT_EQ(result.status_, SelvaranImportStatus::ConfigError);
    EXPECT_EQ(failureOf([&] { readPointer(kImportResult, doc("{\"status\": 4}"), &result); }), kStringFailure);
    // 2147483648 is 2^31, one past the largest 32-bit int, so the int check fails.
    EXPECT_EQ(failureOf([&] { readPointer(kImportResult, doc("{\"created\": 2147483648}"), &result); }), kIntFailure);
}

TEST(PluginRecords, WireRecordsThroughTheRegistry)
{
    backend::SelvaranWorkerPid pid;
    pid.pidValue_ = "123";
    pid.workerOnConstructionId_ = 45;
    // The member name passed in becomes the outer key, and the output is cereal's indented form
    // with four spaces.
    EXPECT_EQ(writePointer(kWorkerPid, &pid, std::string("worker")),
              "{\n    \"worker\": {\n        \"pidValue\": \"123\",\n        \"workerOnConstructionId\": 45\n    }\n}");
    // Quoted digits are still a string, so the int check fails; a bare number in the text member
    // fails the string check on the next line.
    EXPECT_EQ(failureOf([] { read<backend::SelvaranWorkerPid>(kWorkerPid, doc("{\"workerOnConstructionId\": \"45\"}")); }),
              kIntFailure);
    EXPECT_EQ(failureOf([] { read<backend::SelvaranWorkerPid>(kWorkerPid, doc("{\"pidValue\": 123}")); }), kStringFailure);
    EXPECT_EQ(valueText(writeVariant(kSelfCheck, QVariant()), {"value"}), "{\"selfCheckId\":\"\"}");
    // A key can be passed as a literal; this record has no constant above.
    EXPECT_EQ(valueText(writeVariant("vantor::backend::SelvaranMovement", QVariant()), {"value"}),
              "{\"dateTime\":\"\",\"gateSerialNumber\":\"\",\"directionId\":0}");
}

TEST(FileResult, BytesAndMetadata)
{
    FileResultBase file;
    file.data_ = QByteArray("abc");
    file.metaData_.insert("b", 2);
    file.metaData_.insert("a", QString("x"));
    const std::string text = write(kFileResult, file);
    // Bytes are written as Base64 text.
    EXPECT_EQ(valueText(text, {"value", "data"}), "\"YWJj\"");
    // The metadata members are expected sorted as a then b, although b was inserted first.
    EXPECT_EQ(memberNames(text, {"value", "metaData"}), (std::vector<std::string>{"a", "b"}));
    // Each metadata value is written as an object holding the value's type name and the value.
    EXPECT_EQ(valueText(text, {"value", "metaData", "b"}), "{\"type\":\"int\",\"value\":2}");

    file.data_ = QByteArray("");
    EXPECT_EQ(valueText(write(kFileResult, file), {"value", "data"}), "\"\"");

    // Reading "" yields an empty but non-null array, while "<NULL>" yields a null one.
    const FileResultBase empty = read<FileResultBase>(kFileResult, doc("{\"data\": \"\"}"));
    EXPECT_FALSE(empty.data_.isNull());
    EXPECT_TRUE(empty.data_.isEmpty());
    EXPECT_TRUE(read<FileResultBase>(kFileResult, doc("{\"data\": \"<NULL>\"}")).data_.isNull());
    // Only the upper-case marker means null; "<null>" is taken as Base64 text, expected to equal
    // decoding "null".
    const FileResultBase lower = read<FileResultBase>(kFileResult, doc("{\"data\": \"<null>\"}"));
    EXPECT_FALSE(lower.data_.isNull());
    EXPECT_EQ(lower.data_, QByteArray::fromBase64("null"));

    FileResultBase target = file;
    EXPECT_EQ(failureOf([&] { readPointer(kFileResult, doc("{\"metaData\": 3}"), &target); }),
              "rapidjson internal assertion failure: IsObject()");
    // Reading a metadata object replaces the whole map: only "n" remains, and a and b are gone.
    readPointer(kFileResult, doc("{\"metaData\": {\"n\": {\"type\": \"QString\", \"value\": \"v\"}}}"), &target);
    EXPECT_EQ(target.metaData_.keys(), QStringList{"n"});
}

TEST(ImportAndMail, ExactKeysEnumerationsAndSecrets)
{
    ImportErrorErrors error;
    error.InvalidValue_ = "kept";
    // Member names match exactly: "invalidValue" does not fill InvalidValue_, which keeps "kept",
    // while "code" in the same document is read.
    readPointer(kImportError, doc("{\"invalidValue\": \"x\", \"code\": \"InvalidDate\"}"), &error);
    EXPECT_EQ(error.InvalidValue_, "kept");
    EXPECT_EQ(error.code_, ImportExportErrorCodes::InvalidDate);
    readPointer(kImportError, doc("{\"InvalidValue\": \"x\"}"), &error);
    EXPECT_EQ(error.InvalidValue_, "x");

    // The enumeration members of the default record write as the names "Unencrypted" and "Strict".
    EXPECT_EQ(valueText(writeVariant(kSmtp, QVariant()), {"value"}),
              "{\"host\":\"\",\"port\":0,\"encryptionType\":\"Unencrypted\",\"sslTolerance\":\"Strict\","
              "\"username\":\"\",\"password\":\"\",\"senderAddress\":\"\",\"senderName\":\"\"}");

    // The password travels as the text it is; compared here without being shown.
    const SMTPConnection smtp = read<SMTPConnection>(
        kSmtp, doc("{\"senderName\": \"V\", \"password\": \"pa\\\"ss\", \"encryptionType\": \"SSL\", \"port\": 465}"));
    EXPECT_TRUE(smtp.password_ == QStringLiteral("pa\"ss")) << "password not read as written";
    EXPECT_EQ(smtp.encryptionType_, SMTPEncryptionType::SSL);
    EXPECT_EQ(smtp.port_, 465);
    // Writing escapes the quote again, so the written text is the same as the text that was read.
    EXPECT_TRUE(valueText(write(kSmtp, smtp), {"value", "password"}) == "\"pa\\\"ss\"")
        << "password not written as held";
}

TEST(PlateRecognition, SequencePicturesAndTimestamp)
{
    LPRResult result;
    // 65535 fills 16 bits, and the number is written unchanged.
    result.sequence_ = 65535;
    result.pictureFiles_.insert("b", QByteArray());
    result.pictureFiles_.insert("a", QByteArray(""));
    result.pictureFiles_.insert("B", QByteArray("\x01", 1));
    result.timestamp_ = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
    const std::string text = write(kLpr, result);
    EXPECT_EQ(valueText(text, {"value", "sequence"}), "65535");
    // Members are expected in the order B, a, b, so the upper-case key comes first. An array
    // holding one byte writes as "AQ==", an empty one as "" and a null one as "<NULL>".
    EXPECT_EQ(valueText(text, {"value", "pictureFiles"}), "{\"B\":\"AQ==\",\"a\":\"\",\"b\":\"<NULL>\"}");
    // Timestamps are written as yyyy-MM-dd hh:mm:ss.zzz, so 10 milliseconds appear as 010.
    EXPECT_EQ(valueText(text, {"value", "timestamp"}), "\"2024-03-05 07:08:09.010\"");

    LPRResult read = recordtest::read<LPRResult>(kLpr, doc("{\"sequence\": 65537, \"timestamp\": \"2024-03-05 07:08:09\"}"));
    // 65537 is accepted as an unsigned number and keeps only its low 16 bits: 65537 - 65536 = 1.
    // The timestamp without milliseconds also reads.
    EXPECT_EQ(read.sequence_, 1);
    EXPECT_EQ(read.timestamp_, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    // 4294967295 has all 32 bits set, and its low 16 bits give 65535.
    EXPECT_EQ(recordtest::read<LPRResult>(kLpr, doc("{\"sequence\": 4294967295}")).sequence_, 65535);
    EXPECT_EQ(failureOf([] { recordtest::read<LPRResult>(kLpr, doc("{\"sequence\": -1}")); }), kUintFailure);
    // -1 and 4294967296 (2^32) are not unsigned 32-bit numbers, so both fail the unsigned check.
    EXPECT_EQ(failureOf([] { recordtest::read<LPRResult>(kLpr, doc("{\"sequence\": 4294967296}")); }), kUintFailure);

    readPointer(kLpr, doc("{\"pictureFiles\": {\"new\": \"AQ==\", \"nil\": \"<NULL>\"}}"), &result);
    // Reading the picture map replaces it: only the two keys from the document remain.
    EXPECT_EQ(result.pictureFiles_.keys(), (QStringList{"new", "nil"}));
    EXPECT_EQ(result.pictureFiles_.value("new"), QByteArray("\x01", 1));
    EXPECT_TRUE(result.pictureFiles_.value("nil").isNull());
    // Picture values must be strings, even inside the map.
    EXPECT_EQ(failureOf([&] { readPointer(kLpr, doc("{\"pictureFiles\": {\"x\": 1}}"), &result); }), kStringFailure);
}

TEST(Firmware, OptionalDeleteFlagAndNestedImages)
{
    // The default record writes no deleteData member at all.
    EXPECT_EQ(valueText(writeVariant(kFirmware, QVariant()), {"value"}),
              "{\"data\":\"<NULL>\",\"length\":0,\"version\":\"\"}");
    TerminalFirmware image;
    image.deleteData_ = false;
    image.version_ = "kept";
    // Once set, deleteData is written, here as false.
    EXPECT_EQ(valueText(write(kFirmware, image), {"value", "deleteData"}), "false");
    readPointer(kFirmware, doc("{}"), &image);
    // With no deleteData in the document the flag tests false afterwards, while version, also
    // absent, keeps its text.
    EXPECT_FALSE(image.deleteData_);
    EXPECT_EQ(image.version_, "kept");
    EXPECT_EQ(failureOf([&] { readPointer(kFirmware, doc("{\"deleteData\": null}"), &image); }),
              "rapidjson internal assertion failure: IsBool()");
    EXPECT_EQ(failureOf([&] { readPointer(kFirmware, doc("{\"length\": \"8\"}"), &image); }), kIntFailure);

    EXPECT_EQ(valueText(writeVariant(kBundle, QVariant()), {"value"}),
              "{\"application\":{\"data\":\"<NULL>\",\"length\":0,\"version\":\"\"},"
              "\"extension\":{\"data\":\"<NULL>\",\"length\":0,\"version\":\"\"}}");
    TerminalFirmwareBundle bundle;
    bundle.application_.deleteData_ = true;
    // An absent application member leaves the nested image untouched, so deleteData stays true.
    readPointer(kBundle, doc("{}"), &bundle);
    EXPECT_TRUE(bundle.application_.deleteData_);
    // A present but empty application object does reach the nested read, and after it the flag
    // tests false.
    readPointer(kBundle, doc("{\"application\": {}}"), &bundle);
    EXPECT_FALSE(bundle.application_.deleteData_);

    TerminalFirmwareSlice slice;
    slice.sliceData_ = QByteArray("");
    // An empty but non-null slice writes "", while the default null slice writes "<NULL>"; the
    // reads below keep the two apart.
    EXPECT_EQ(valueText(write(kSlice, slice), {"value"}), "{\"sliceIndex\":0,\"sliceData\":\"\"}");
    EXPECT_EQ(valueText(writeVariant(kSlice, QVariant()), {"value"}), "{\"sliceIndex\":0,\"sliceData\":\"<NULL>\"}");
    EXPECT_TRUE(read<TerminalFirmwareSlice>(kSlice, doc("{\"sliceData\": \"<NULL>\"}")).sliceData_.isNull());
    EXPECT_FALSE(read<TerminalFirmwareSlice>(kSlice, doc("{\"sliceData\": \"\"}")).sliceData_.isNull());
}

TEST(Firmware, ResourceFilesByTargetNameAndCapabilities)
{
    FirmwareInfo acu;
    acu.resourceFiles_.insert(FirmwareTarget::CoCPU, "co");
    acu.resourceFiles_.insert(FirmwareTarget::MainCPU, "main");
    // Map keys are written as target names in map order, expected as MainCPU before CoCPU,
    // although CoCPU was inserted first.
    EXPECT_EQ(valueText(write(kAcuInfo, acu), {"value", "resourceFiles"}), "{\"MainCPU\":\"main\",\"CoCPU\":\"co\"}");
    EXPECT_EQ(valueText(writeVariant(kAcuInfo, QVariant()), {"value"}),
              "{\"acuType\":\"Generic\",\"majorHwVer\":0,\"version\":\"\",\"resourceFiles\":{},\"capabilities\":[]}");

    TerminalFirmwareInfo terminal;
    terminal.resourceFiles_.insert(TerminalFirmwareTarget::Extension, "ext");
    terminal.resourceFiles_.insert(TerminalFirmwareTarget::Application, "app");
    EXPECT_EQ(valueText(write(kTerminalInfo, terminal), {"value", "resourceFiles"}),
              "{\"Application\":\"app\",\"Extension\":\"ext\"}");

    // A member that names no target is skipped rather than filed under the first target.
    const FirmwareInfo read = recordtest::read<FirmwareInfo>(
        kAcuInfo, doc("{\"resourceFiles\": {\"CoCPU\": \"co\", \"GPU\": \"gpu\", \"\": \"none\"}, "
                      "\"capabilities\": [\"b\", \"a\", \"b\"], \"acuType\": \"Turnstile\"}"));
    // "GPU" and "" name no target, so only CoCPU is kept.
    EXPECT_EQ(read.resourceFiles_.size(), 1);
    EXPECT_EQ(read.resourceFiles_.value(FirmwareTarget::CoCPU), "co");
    // Capabilities read into a set, so the repeated "b" collapses.
    EXPECT_EQ(read.capabilities_, (QSet<QString>{"a", "b"}));
    EXPECT_EQ(read.acuType_, vantor::db::ACUAcuType::Turnstile);
    // A resource file must be a string, and capabilities must be an array.
    EXPECT_EQ(failureOf([] { recordtest::read<FirmwareInfo>(kAcuInfo, doc("{\"resourceFiles\": {\"MainCPU\": 1}}")); }),
              kStringFailure);
    EXPECT_EQ(failureOf([] { recordtest::read<FirmwareInfo>(kAcuInfo, doc("{\"capabilities\": {}}")); }),
              "rapidjson internal assertion failure: IsArray()");
}

TEST(Terminal, HeartbeatNumbersAndDates)
{
    EXPECT_EQ(valueText(writeVariant(kHeartbeat, QVariant()), {"value"}),
              "{\"getStatus\":false,\"getLog\":false,\"updateFirmware\":false,\"rebootDevice\":false,"
              "\"resetDatabase\":false,\"systemPasswordChanged\":false,\"resetAndUpload\":false,"
              "\"lastEvent\":0,\"lastEventMetaData\":0,\"date\":\"\"}");

    TerminalHeartbeatResponse r = read<TerminalHeartbeatResponse>(kHeartbeat, doc("{\"lastEvent\": 4294967295}"));
    // 4294967295 is the largest unsigned 32-bit value; it reads and writes unchanged, while -1
    // below fails the unsigned check.
    EXPECT_EQ(r.lastEvent_, 4294967295u);
    EXPECT_EQ(valueText(write(kHeartbeat, r), {"value", "lastEvent"}), "4294967295");
    EXPECT_EQ(failureOf([&] { readPointer(kHeartbeat, doc("{\"lastEvent\": -1}"), &r); }), kUintFailure);
    // 1 is a number, not a JSON boolean, so the bool check fails.
    EXPECT_EQ(failureOf([&] { readPointer(kHeartbeat, doc("{\"getLog\": 1}"), &r); }),
              "rapidjson internal assertion failure: IsBool()");

    readPointer(kHeartbeat, doc("{\"date\": \"2024-03-05 07:08:09\"}"), &r);
    // A date without an offset reads as local time and is written back with ".000" milliseconds.
    EXPECT_EQ(r.date_, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    EXPECT_EQ(valueText(write(kHeartbeat, r), {"value", "date"}), "\"2024-03-05 07:08:09.000\"");

    readPointer(kHeartbeat, doc("{\"date\": \"2024-03-05T07:08:09+02:00\"}"), &r);
    // The +02:00 offset is applied, so 07:08:09 becomes 05:08:09 UTC.
    const QDateTime utc(QDate(2024, 3, 5), QTime(5, 8, 9), Qt::UTC);
    EXPECT_EQ(r.date_, utc);
    // Dates are written in local time, so the expected text is built from the machine's zone.
    EXPECT_EQ(valueText(write(kHeartbeat, r), {"value", "date"}),
              "\"" + utc.toLocalTime().toString("yyyy-MM-dd hh:mm:ss.zzz").toStdString() + "\"");

    readPointer(kHeartbeat, doc("{\"date\": \"yesterday\"}"), &r);
    // Text that does not parse gives an invalid date, which is written as "".
    EXPECT_FALSE(r.date_.isValid());
    EXPECT_EQ(valueText(write(kHeartbeat, r), {"value", "date"}), "\"\"");
}

TEST(Terminal, InitialisationAndClientData)
{
    EXPECT_EQ(valueText(writeVariant(kInitialization, QVariant()), {"value"}),
              "{\"passwordHash\":\"\",\"time\":\"\",\"authToken\":\"\"}");

    InitialClientData data;
    data.latestSchemaXml_ = "<schema a=\"1\">\n\t<t name='x'/>\n</schema>";
    const std::string text = write(kClientData, data);
    // Quotes, newline and tab are escaped in the JSON text, and reading the whole written text
    // restores the same XML.
    EXPECT_EQ(valueText(text, {"value", "latestSchemaXml"}), "\"<schema a=\\\"1\\\">\\n\\t<t name='x'/>\\n</schema>\"");
    EXPECT_EQ(read<InitialClientData>(kClientData, text).latestSchemaXml_, data.latestSchemaXml_);

    data.latestSchemaXml_ = "kept";
    readPointer(kClientData, doc("{}"), &data);
    // An absent member keeps its current text.
    EXPECT_EQ(data.latestSchemaXml_, "kept");
}

TEST(Fingerprints, ResultNamesAndBytes)
{
    EXPECT_EQ(valueText(writeVariant(kFingerprint, QVariant()), {"value"}),
              "{\"result\":\"\",\"data\":\"<NULL>\",\"userId\":0,\"fingerNum\":0}");
    EXPECT_EQ(valueText(writeVariant(kFingerprintDto, QVariant()), {"value"}),
              "{\"id\":0,\"userId\":0,\"number\":0,\"fingerIndex\":0,\"data\":\"\"}");

    FingerprintData data;
    data.result_ = FingerprintResult(97);
    data.data_ = QByteArray("");
    const std::string text = write(kFingerprint, data);
    // The test expects the value 97 to write as the name "Success" and to read back as
    // FingerprintResult::Success.
    EXPECT_EQ(valueText(text, {"value", "result"}), "\"Success\"");
    EXPECT_EQ(valueText(text, {"value", "data"}), "\"\"");
    const FingerprintData back = read<FingerprintData>(kFingerprint, text);
    EXPECT_EQ(back.result_, FingerprintResult::Success);
    // Empty data written as "" reads back as non-null.
    EXPECT_FALSE(back.data_.isNull());

    for (const char* unknown : {"", "success", "Nope"}) {
        QVariant fresh;
        readVariant(kFingerprint, doc(std::string("{\"result\": \"") + unknown + "\"}"), fresh);
        // A fresh variant starts with result 0; "", the lower-case "success" and "Nope" match no
        // name, so result stays 0, which also shows that names match by case here.
        EXPECT_EQ(static_cast<int>(fresh.value<FingerprintData>().result_), 0) << unknown;
    }
    EXPECT_EQ(failureOf([] { read<FingerprintData>(kFingerprint, doc("{\"result\": 97}")); }), kStringFailure);
    EXPECT_EQ(failureOf([] { read<FingerprintDto>(kFingerprintDto, doc("{\"data\": 1}")); }), kStringFailure);
    // null is not a number, so the int check fails.
    EXPECT_EQ(failureOf([] { read<FingerprintDto>(kFingerprintDto, doc("{\"id\": null}")); }), kIntFailure);
}

TEST(HostRecords, LoginProviderOptionalsAndPluginCheck)
{
    LoginProvider provider;
    const std::string text = write(kLoginProvider, provider);
    // The default provider writes only these four members; neither needs-input flag appears.
    EXPECT_EQ(memberNames(text), (std::vector<std::string>{"key", "supportsAdmins", "supportsUsers", "data"}));
    provider.needsUserNameInput_ = true;
    provider.needsPasswordInput_ = false;
    readPointer(kLoginProvider, text, &provider);
    // The text read has no needs-input members, and afterwards both flags test false, including
    // the one that was set to true.
    EXPECT_FALSE(provider.needsUserNameInput_);
    EXPECT_FALSE(provider.needsPasswordInput_);

    provider.needsPasswordInput_ = false;
    // After the read, needsUserNameInput is not written, while needsPasswordInput, set to false,
    // is written between supportsUsers and data.
    EXPECT_EQ(valueText(write(kLoginProvider, provider), {"value"}),
              "{\"key\":\"\",\"supportsAdmins\":false,\"supportsUsers\":false,\"needsPasswordInput\":false,\"data\":\"\"}");

    QVariant check;
    readVariant(kPluginCheck, doc("{\"isServerSideOnly\": true}"), check);
    const LoadedPluginCheck read = check.value<LoadedPluginCheck>();
    EXPECT_TRUE(read.isServerSideOnly_);
    // Members absent from the document read as empty.
    EXPECT_TRUE(read.id_.isEmpty());
    EXPECT_TRUE(read.displayName_.isEmpty());

    EXPECT_EQ(valueText(writeVariant("vantor::common::CompanyAndRelatedAdminGroup", QVariant()), {"value"}),
              "{\"companyId\":0,\"companyName\":\"\",\"adminGroupId\":0,\"adminGroupName\":\"\"}");
}
