/*
 * Tests the SelvaranAPIService contract records by writing them to JSON and reading them back with
 * the vexo serialization helpers. The checks cover exact pretty-printed text, the defaults read
 * from empty objects, and how UserDataResponse reads lenient, repeated or wrongly shaped input. A
 * minimal ISelvaranAPIService implementation then checks the service type and name. It also checks
 * that the meta object carries the configUpdated signal and is destroyed together with its
 * service. Each test builds its own objects, and no state is shared between tests.
 */
#include "common/EmptyArgs.h"
#include "common/ISelvaranAPIService.h"
#include "common/SelvaranAPIService_DoHfeHealthCheck.h"
#include "common/SelvaranAPIService_WorkerDataProxy.h"
#include "common/SignalWrapper.h"
#include "common/UserDataResponse.h"
#include "host/core/entity/Entities.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vantor;
using common::UserDataResponse;
using vexo::serialization::deserializeDirectly;
using vexo::serialization::serializeDirectly;

namespace {

TEST(ContractRecordsTest, ArgumentRecords)
{
    EXPECT_EQ(serializeDirectly(common::EmptyArgs()), QStringLiteral("{\n}"));
    // Reading the empty object back is only required not to throw; EmptyArgs has nothing to
    // compare.
    deserializeDirectly<common::EmptyArgs>(QStringLiteral("{\n}"));

    common::SelvaranAPIService_DoHfeHealthCheck::Args health;
    health.hfeId = 7;
    EXPECT_EQ(serializeDirectly(health), QStringLiteral("{\n    \"hfeId\": 7\n}"));
    // A missing hfeId reads as 0, so a reader of Args gets the default rather than an error.
    EXPECT_EQ(deserializeDirectly<common::SelvaranAPIService_DoHfeHealthCheck::Args>(QStringLiteral("{}")).hfeId, 0);

    common::SelvaranAPIService_WorkerDataProxy::Args workers;
    backend::SelvaranWorkerData worker;
    worker.taxId_ = QStringLiteral("8412345678");
    worker.workerOnConstructionId_ = 42;
    // The second, default-built worker checks that an empty record is kept in the list; the round
    // trip must return both, giving size 2.
    workers.data << worker << backend::SelvaranWorkerData();
    const QString text = serializeDirectly(workers);
    // Only the start of the text is compared: data is written as an array, and taxId is the first
    // member written for each worker.
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\n    \"data\": [\n        {\n            \"taxId\": \"8412345678\"")));
    auto read = deserializeDirectly<common::SelvaranAPIService_WorkerDataProxy::Args>(text);
    ASSERT_EQ(read.data.size(), 2);
    EXPECT_EQ(read.data[0].workerOnConstructionId_, 42);
    // A missing data member reads as an empty list rather than failing.
    EXPECT_TRUE(deserializeDirectly<common::SelvaranAPIService_WorkerDataProxy::Args>(QStringLiteral("{}")).data.isEmpty());
}

TEST(ContractRecordsTest, SignalWrapperOfEmptyArgs)
{
    common::SignalWrapper<common::EmptyArgs> signal;
    signal.signalName = QStringLiteral("configUpdated");
    // The name passed to serialize becomes the top-level key; params for EmptyArgs is written as
    // {}, and typeInfo is not written while it is unset.
    EXPECT_EQ(vexo::serialization::serialize(signal, QStringLiteral("signal")),
              QStringLiteral("{\n    \"signal\": {\n        \"signalName\": \"configUpdated\",\n        \"params\": {}\n    }\n}"));
    // typeInfo is set only after the first check, so this round trip shows that a set typeInfo is
    // written and read back.
    signal.typeInfo = QStringLiteral("void");
    auto read = vexo::serialization::deserialize<common::SignalWrapper<common::EmptyArgs>>(vexo::serialization::serialize(signal, QStringLiteral("callback")),
                                                                     QStringLiteral("callback"));
    EXPECT_EQ(read.signalName, QStringLiteral("configUpdated"));
    // typeInfo is optional-like; checking it is set before dereferencing keeps the next line from
    // reading an empty value.
    ASSERT_TRUE(bool(read.typeInfo));
    EXPECT_EQ(*read.typeInfo, QStringLiteral("void"));
}

TEST(ContractRecordsTest, UserDataResponseForms)
{
    // A default response writes an empty userData object and no dataSet member.
    EXPECT_EQ(serializeDirectly(UserDataResponse()), QStringLiteral("{\n    \"userData\": {}\n}"));
    UserDataResponse ignoring;
    ignoring.userData.insert(QStringLiteral("ignoreSsl"), true);
    // Each userData value is written as an object holding its type name and its value, here "bool"
    // and true.
    EXPECT_EQ(serializeDirectly(ignoring), QStringLiteral("{\n    \"userData\": {\n        \"ignoreSsl\": {\n"
                                                          "            \"type\": \"bool\",\n"
                                                          "            \"value\": true\n        }\n    }\n}"));

    auto read = [](const char* text) { return deserializeDirectly<UserDataResponse>(QString::fromLatin1(text)); };
    // The unknown member "x" is passed over, and an empty dataSet object reads as no dataSet at
    // all (a null pointer, checked below).
    auto stopped = read(R"({"userData": {"ignoreSsl": {"type": "bool", "value": true}}, "x": 1, "dataSet": {}})");
    EXPECT_EQ(stopped.userData.value(QStringLiteral("ignoreSsl")), QVariant(true));
    EXPECT_FALSE(stopped.dataSet);
    // When dataSet appears twice, the later one is what remains: the token read back ends in 2,
    // not 1.
    auto twice = read(R"({"dataSet": {"token": "{00000000-0000-0000-0000-000000000001}"},
                          "dataSet": {"token": "{00000000-0000-0000-0000-000000000002}"}})");
    EXPECT_EQ(twice.dataSet->getToken(), QUuid(QStringLiteral("{00000000-0000-0000-0000-000000000002}")));
    // Arrays in place of objects read as empty: dataSet is set but holds nothing, and userData is
    // empty.
    auto arrays = read(R"({"dataSet": [], "userData": []})");
    ASSERT_TRUE(arrays.dataSet);
    EXPECT_TRUE(arrays.dataSet->isEmpty());
    EXPECT_TRUE(arrays.userData.isEmpty());
    EXPECT_TRUE(read("{}").userData.isEmpty());
    // A string where dataSet expects an object throws a RapidJSON exception instead of reading as
    // empty.
    EXPECT_THROW(read(R"({"dataSet": "x"})"), cereal::RapidJSONException);

    // A copy shares the change set.
    UserDataResponse original;
    // dataSet is a shared_ptr, so copying the response copies the pointer; the entity added
    // through copy is seen through original.
    original.dataSet = std::make_shared<common::DataSet>();
    UserDataResponse copy = original;
    copy.dataSet->addEntities(common::DataSet::EntitySet{std::make_shared<db::Door>()});
    EXPECT_FALSE(original.dataSet->isEmpty());
}

// The smallest implementation of the contract, as the service and the proxies are.
class Implementation : public common::ISelvaranAPIService
{
public:
    // The meta object is created with new and handed to setMeta; the last test shows it is deleted
    // when the service goes away.
    Implementation() { setMeta(new common::details::ISelvaranAPIServiceMeta()); }
    // Every method returns null, because the tests below touch only the type, the name and the
    // meta object.
    std::shared_ptr<vexo::common::AsyncFunction<UserDataResponse>> getConfig() override { return nullptr; }
    std::shared_ptr<vexo::common::AsyncTask> synchronizeDataWithHfes() override { return nullptr; }
    std::shared_ptr<vexo::common::AsyncTask> saveConfig(UserDataResponse) override { return nullptr; }
    std::shared_ptr<vexo::common::AsyncFunction<bool>> doHfeHealthCheck(int) override { return nullptr; }
    std::shared_ptr<vexo::common::AsyncTask> WorkerDataProxy(QList<backend::SelvaranWorkerData>) override
    {
        return nullptr;
    }
};

TEST(ContractRecordsTest, ServiceTypeAndSignalCarrier)
{
    QPointer<QObject> carrier;
    {
        Implementation service;
        // getServiceType reports the interface type, not Implementation, so every implementation
        // of the contract answers alike.
        EXPECT_EQ(service.getServiceType(), std::type_index(typeid(common::ISelvaranAPIService)));
        EXPECT_EQ(common::ISelvaranAPIService::serviceName(), QStringLiteral("SelvaranAPIService"));
        ASSERT_TRUE(service.meta());
        // A QPointer becomes null when its QObject is deleted; the check after the block relies on
        // this.
        carrier = service.meta();
        // The spy counts emissions of configUpdated on the meta object, showing that the signal
        // lives there and not on the service.
        QSignalSpy spy(service.meta(), &common::details::ISelvaranAPIServiceMeta::configUpdated);
        emit service.meta()->configUpdated();
        EXPECT_EQ(spy.count(), 1);
        // indexOfSignal returns -1 for a signature that is not known to Qt's meta-object system,
        // so a value of 0 or more shows the signal is registered.
        EXPECT_GE(service.meta()->metaObject()->indexOfSignal("configUpdated()"), 0);
    }
    EXPECT_TRUE(carrier.isNull()); // the service owned its carrier
}

} // namespace
