// One row per host relation type: X(name, number).
// No include guard: include after defining X, as RelationType.h does.
X(DoorReaderRelation, 12)
X(UserCardRelation, 30)
X(AccessGroupUsersRelation, 41)
X(DepartmentUsersRelation, 45)
X(AdminGroupRelation, 80)
X(ManagedCompanyAdminGroupsRelation, 96)
X(GuestTypeUsersRelation, 150)
X(TicketRuleUsersRelation, 151)
X(GuestTypeTicketRulesRelation, 152)
X(Selvaran_HFEDoorsRelation, 440)
X(Selvaran_VisitorReasonRelation, 441)
X(Selvaran_ConfigAccessGroupRelation, 453)
