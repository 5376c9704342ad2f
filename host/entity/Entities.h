/*
 * Gathers every entity and relation header, so one include makes all of these classes complete;
 * User.h includes it at its end for its relation accessors. It also defines two list macros: each
 * takes a caller-supplied macro and expands it once per class name, X for the 18 entity classes
 * and R for the 15 relation classes. Code can then generate per-class declarations or
 * registrations without repeating the lists. The names are unqualified, so an expansion must
 * happen where the vantor::db classes are visible.
 */
#pragma once

// Every entity and relation class of the host stand-in.
#include "host/entity/AccessGroupUsersRelation.h"
#include "host/entity/CardTypeCardsRelation.h"
#include "host/entity/DepartmentUsersRelation.h"
#include "host/entity/GuestTypeTicketRulesRelation.h"
#include "host/entity/GuestTypeUsersRelation.h"
#include "host/entity/TicketRuleUsersRelation.h"
#include "host/entity/UserCardRelation.h"
#include "host/entity/UserTruckRelation.h"
#include "host/entity/VisitorCompanyUsersRelation.h"
#include "host/entity/AdminGroupRelation.h"
#include "host/entity/DoorReaderRelation.h"
#include "host/entity/ManagedCompanyAdminGroupsRelation.h"
#include "host/entity/Selvaran_ConfigAccessGroupRelation.h"
#include "host/entity/Selvaran_HFEDoorsRelation.h"
#include "host/entity/Selvaran_VisitorReasonRelation.h"
#include "host/entity/AccessGroup.h"
#include "host/entity/AdminGroup.h"
#include "host/entity/Administrator.h"
#include "host/entity/Card.h"
#include "host/entity/CardType.h"
#include "host/entity/Department.h"
#include "host/entity/Door.h"
#include "host/entity/Event.h"
#include "host/entity/GuestType.h"
#include "host/entity/ManagedCompany.h"
#include "host/entity/Reader.h"
#include "host/entity/Selvaran_Config.h"
#include "host/entity/Selvaran_HFE.h"
#include "host/entity/Selvaran_VisitorReasonCategory.h"
#include "host/entity/TicketRule.h"
#include "host/entity/Truck_Truck.h"
#include "host/entity/User.h"
#include "host/entity/VisitorCompany.h"

namespace vantor {
namespace db {

// The user's relation to its access group under the name the entity accessors use.
using AccessGroupUserRelation = AccessGroupUsersRelation;

} // namespace db
} // namespace vantor

// X(class) for every entity class and R(class) for every relation class.
#define VANTOR_ENTITY_CLASSES(X) X(AccessGroup) X(AdminGroup) X(Administrator) X(Door) X(Event) X(ManagedCompany) X(Reader) X(Selvaran_Config) X(Selvaran_HFE) X(Selvaran_VisitorReasonCategory) X(User) \
    X(Card) X(CardType) X(Department) X(GuestType) X(TicketRule) X(Truck_Truck) X(VisitorCompany)
// The relation list names each class by its own plural name, not by the AccessGroupUserRelation
// alias. Every name here and in the entity list must have its header included above, because each
// R(name) or X(name) expands to code that names the class.
#define VANTOR_RELATION_CLASSES(R) R(AccessGroupUsersRelation) R(AdminGroupRelation) R(DoorReaderRelation) R(ManagedCompanyAdminGroupsRelation) R(Selvaran_ConfigAccessGroupRelation) R(Selvaran_HFEDoorsRelation) R(Selvaran_VisitorReasonRelation) \
    R(UserCardRelation) R(CardTypeCardsRelation) R(DepartmentUsersRelation) R(GuestTypeUsersRelation) \
    R(TicketRuleUsersRelation) R(GuestTypeTicketRulesRelation) R(VisitorCompanyUsersRelation) R(UserTruckRelation)
