#pragma once

// Every entity and relation class of the host stand-in.
#include "host/core/entity/AccessGroupUsersRelation.h"
#include "host/core/entity/CardTypeCardsRelation.h"
#include "host/core/entity/DepartmentUsersRelation.h"
#include "host/core/entity/GuestTypeTicketRulesRelation.h"
#include "host/core/entity/GuestTypeUsersRelation.h"
#include "host/core/entity/TicketRuleUsersRelation.h"
#include "host/core/entity/UserCardRelation.h"
#include "host/core/entity/UserTruckRelation.h"
#include "host/core/entity/VisitorCompanyUsersRelation.h"
#include "host/core/entity/AdminGroupRelation.h"
#include "host/core/entity/DoorReaderRelation.h"
#include "host/core/entity/ManagedCompanyAdminGroupsRelation.h"
#include "host/core/entity/Selvaran_ConfigAccessGroupRelation.h"
#include "host/core/entity/Selvaran_HFEDoorsRelation.h"
#include "host/core/entity/Selvaran_VisitorReasonRelation.h"
#include "host/core/entity/AccessGroup.h"
#include "host/core/entity/AdminGroup.h"
#include "host/core/entity/Administrator.h"
#include "host/core/entity/Card.h"
#include "host/core/entity/CardType.h"
#include "host/core/entity/Department.h"
#include "host/core/entity/Door.h"
#include "host/core/entity/Event.h"
#include "host/core/entity/GuestType.h"
#include "host/core/entity/ManagedCompany.h"
#include "host/core/entity/Reader.h"
#include "host/core/entity/Selvaran_Config.h"
#include "host/core/entity/Selvaran_HFE.h"
#include "host/core/entity/Selvaran_VisitorReasonCategory.h"
#include "host/core/entity/TicketRule.h"
#include "host/core/entity/Truck_Truck.h"
#include "host/core/entity/User.h"
#include "host/core/entity/VisitorCompany.h"

namespace vantor {
namespace db {

// The user's relation to its access group under the name the entity accessors use.
using AccessGroupUserRelation = AccessGroupUsersRelation;

} // namespace db
} // namespace vantor

// X(class) for every entity class and R(class) for every relation class.
#define VANTOR_ENTITY_CLASSES(X) X(AccessGroup) X(AdminGroup) X(Administrator) X(Door) X(Event) X(ManagedCompany) X(Reader) X(Selvaran_Config) X(Selvaran_HFE) X(Selvaran_VisitorReasonCategory) X(User) \
    X(Card) X(CardType) X(Department) X(GuestType) X(TicketRule) X(Truck_Truck) X(VisitorCompany)
// The entity catalog expands both lists to build its class tables. A class missing from a list is
// unknown to the catalog: createEntity or createRelation returns null for it, and cloning such an
// entity throws. An entity class belongs in VANTOR_ENTITY_CLASSES and a relation class in
// VANTOR_RELATION_CLASSES. Each name must be a class that provides the static members the catalog
// reads, such as staticEntityType, typeName and fieldList.
#define VANTOR_RELATION_CLASSES(R) R(AccessGroupUsersRelation) R(AdminGroupRelation) R(DoorReaderRelation) R(ManagedCompanyAdminGroupsRelation) R(Selvaran_ConfigAccessGroupRelation) R(Selvaran_HFEDoorsRelation) R(Selvaran_VisitorReasonRelation) \
    R(UserCardRelation) R(CardTypeCardsRelation) R(DepartmentUsersRelation) R(GuestTypeUsersRelation) \
    R(TicketRuleUsersRelation) R(GuestTypeTicketRulesRelation) R(VisitorCompanyUsersRelation) R(UserTruckRelation)
