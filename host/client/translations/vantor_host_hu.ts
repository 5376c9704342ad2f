<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hu_HU">
<context>
    <name>vantor::client::AboutPage</name>
    <message>
        <source>Vantor access control client</source>
        <translation>Vantor beléptetőrendszer kliens</translation>
    </message>
    <message>
        <source>Host components: %1</source>
        <translation>Rendszerösszetevők: %1</translation>
    </message>
    <message>
        <source>Plug-ins:</source>
        <translation>Bővítmények:</translation>
    </message>
    <message>
        <source>Version: %1</source>
        <translation>Verzió: %1</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>ismeretlen</translation>
    </message>
</context>
<context>
    <name>AddUserDialog</name>
    <message>
        <source>Invalid email format.</source>
        <translation>Érvénytelen e-mail formátum.</translation>
    </message>
    <message>
        <source>Invalid phone number</source>
        <translation>Érvénytelen telefonszám</translation>
    </message>
</context>
<context>
    <name>vantor::client::CardSelectorWidget</name>
    <message>
        <source>Card number</source>
        <translation>Kártyaszám</translation>
    </message>
    <message>
        <source>Type or read a card</source>
        <translation>Írja be vagy olvassa le a kártyát</translation>
    </message>
    <message>
        <source>Card type</source>
        <translation>Kártyatípus</translation>
    </message>
    <message>
        <source>Add card</source>
        <translation>Kártya hozzáadása</translation>
    </message>
    <message>
        <source>Enter a card number.</source>
        <translation>Adjon meg egy kártyaszámot.</translation>
    </message>
    <message>
        <source>The card %1 is already chosen.</source>
        <translation>A(z) %1 kártya már ki van választva.</translation>
    </message>
    <message>
        <source>The card %1 already belongs to a user.</source>
        <translation>A(z) %1 kártya már egy felhasználóé.</translation>
    </message>
    <message>
        <source>The card %1 cannot be chosen.</source>
        <translation>A(z) %1 kártya nem választható.</translation>
    </message>
    <message>
        <source>There is no card with the number %1.</source>
        <translation>Nincs %1 számú kártya.</translation>
    </message>
</context>
<context>
    <name>vantor::client::core::CheckableEntityModel</name>
    <message>
        <source>Name</source>
        <translation>Név</translation>
    </message>
</context>
<context>
    <name>CurrentCardRow</name>
    <message>
        <source>(No card type)</source>
        <translation>(Nincs kártyatípus)</translation>
    </message>
    <message>
        <source>To be replaced</source>
        <translation>Cserélendő</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Új</translation>
    </message>
    <message>
        <source>Replaced by %1</source>
        <translation>Helyette: %1</translation>
    </message>
    <message>
        <source>Removed on save</source>
        <translation>Mentéskor törlődik</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Érvényes</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Megtartás</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Eltávolítás</translation>
    </message>
</context>
<context>
    <name>CurrentCardsHeader</name>
    <message>
        <source>Card number</source>
        <translation>Kártyaszám</translation>
    </message>
    <message>
        <source>Card type</source>
        <translation>Kártyatípus</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Állapot</translation>
    </message>
</context>
<context>
    <name>vantor::host::DesktopClient</name>
    <message>
        <source>Give the user name and the password.</source>
        <translation>Adja meg a felhasználónevet és a jelszót.</translation>
    </message>
    <message>
        <source>The user name or the password is wrong.</source>
        <translation>A felhasználónév vagy a jelszó hibás.</translation>
    </message>
    <message>
        <source>The server cannot be reached: %1</source>
        <translation>A szerver nem érhető el: %1</translation>
    </message>
    <message>
        <source>The log-in failed: %1</source>
        <translation>A bejelentkezés nem sikerült: %1</translation>
    </message>
    <message>
        <source>Try again later.</source>
        <translation>Próbálja újra később.</translation>
    </message>
    <message>
        <source>Try again in 1 second.</source>
        <translation>Próbálja újra 1 másodperc múlva.</translation>
    </message>
    <message>
        <source>Try again in %1 seconds.</source>
        <translation>Próbálja újra %1 másodperc múlva.</translation>
    </message>
    <message>
        <source>Too many log-in attempts from this address.</source>
        <translation>Erről a címről túl sok bejelentkezési kísérlet érkezett.</translation>
    </message>
    <message>
        <source>The server is busy.</source>
        <translation>A szerver foglalt.</translation>
    </message>
    <message>
        <source>The server answered the log-in with status %1: %2</source>
        <translation>A szerver %1 állapotkóddal válaszolt a bejelentkezésre: %2</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Frissítés</translation>
    </message>
    <message>
        <source>Users and departments</source>
        <translation>Felhasználók és részlegek</translation>
    </message>
    <message>
        <source>Software upgrade</source>
        <translation>Szoftverfrissítés</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Névjegy</translation>
    </message>
    <message>
        <source>%1, in process on %2</source>
        <translation>%1, helyben ezen: %2</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 ezen: %2</translation>
    </message>
    <message>
        <source>Publish card</source>
        <translation>Kártya kiadása</translation>
    </message>
    <message>
        <source>The users and departments cannot be read: %1</source>
        <translation>A felhasználók és a részlegek nem olvashatók: %1</translation>
    </message>
</context>
<context>
    <name>vantor::client::DialogBase</name>
    <message>
        <source>Locked</source>
        <translation>Zárolva</translation>
    </message>
    <message>
        <source>The data could not be loaded.</source>
        <translation>Az adatok nem tölthetők be.</translation>
    </message>
    <message>
        <source>Loading failed</source>
        <translation>A betöltés nem sikerült</translation>
    </message>
    <message>
        <source>The changes could not be saved.</source>
        <translation>A változások nem menthetők.</translation>
    </message>
    <message>
        <source>Saving failed</source>
        <translation>A mentés nem sikerült</translation>
    </message>
</context>
<context>
    <name>vantor::client::LoginDialog</name>
    <message>
        <source>Log in</source>
        <translation>Bejelentkezés</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Szerver</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Felhasználónév</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Jelszó</translation>
    </message>
    <message>
        <source>This client cannot log in.</source>
        <translation>Ez a kliens nem tud bejelentkezni.</translation>
    </message>
</context>
<context>
    <name>vantor::client::MainWindow</name>
    <message>
        <source>Vantor client</source>
        <translation>Vantor kliens</translation>
    </message>
    <message>
        <source>Vantor client %1</source>
        <translation>Vantor kliens %1</translation>
    </message>
</context>
<context>
    <name>PublishCardActions</name>
    <message>
        <source>Publish card to a new guest</source>
        <translation>Kártya kiadása új vendégnek</translation>
    </message>
    <message>
        <source>Publish card to a registered guest</source>
        <translation>Kártya kiadása regisztrált vendégnek</translation>
    </message>
    <message>
        <source>Edit guest and cards</source>
        <translation>Vendég és kártyái szerkesztése</translation>
    </message>
    <message>
        <source>Temporary card</source>
        <translation>Ideiglenes kártya</translation>
    </message>
    <message>
        <source>Choose a guest first.</source>
        <translation>Előbb válasszon vendéget.</translation>
    </message>
    <message>
        <source>The chosen user is no guest.</source>
        <translation>A kiválasztott felhasználó nem vendég.</translation>
    </message>
</context>
<context>
    <name>PublishCardDialog</name>
    <message>
        <source>Save and continue</source>
        <translation>Mentés és folytatás</translation>
    </message>
    <message>
        <source>User selection</source>
        <translation>Felhasználó kiválasztása</translation>
    </message>
    <message>
        <source>Visitor selection</source>
        <translation>Látogató kiválasztása</translation>
    </message>
    <message>
        <source>No users</source>
        <translation>Nincsenek felhasználók</translation>
    </message>
    <message>
        <source>There are no users. Temporary cards are only available for existing normal users.</source>
        <translation>Nincsenek felhasználók. Ideiglenes kártya csak meglévő, normál felhasználónak adható.</translation>
    </message>
    <message>
        <source>Select a user to publish cards</source>
        <translation>Válasszon felhasználót a kártyakiadáshoz</translation>
    </message>
    <message>
        <source>PIN must contain 4-8 digits.</source>
        <translation>A PIN kódnak 4-8 számjegyből kell állnia.</translation>
    </message>
    <message>
        <source>%1/%2</source>
        <translation>%1/%2</translation>
    </message>
    <message>
        <source>(Unassigned)</source>
        <translation>(Nincs hozzárendelve)</translation>
    </message>
    <message>
        <source>PIN hidden</source>
        <translation>PIN kód rejtve</translation>
    </message>
</context>
<context>
    <name>PublishCardDialogBase</name>
    <message>
        <source>If this is checked, the changes will automatically upload on save.</source>
        <translation>Ha be van jelölve, a változások mentéskor automatikusan feltöltődnek.</translation>
    </message>
    <message>
        <source>User must have a name between 2 and 50 characters.</source>
        <translation>A felhasználó nevének 2 és 50 karakter között kell lennie.</translation>
    </message>
    <message>
        <source>User must have a displayname between 3 and 50 characters.</source>
        <translation>A felhasználó megjelenített nevének 3 és 50 karakter között kell lennie.</translation>
    </message>
    <message>
        <source>Invalid character(s) in license plate number</source>
        <translation>Érvénytelen karakter(ek) a rendszámban</translation>
    </message>
    <message>
        <source>License plate number must contain at least 3 and at most 10 characters</source>
        <translation>A rendszámnak legalább 3, legfeljebb 10 karakterből kell állnia</translation>
    </message>
    <message>
        <source>No guest types defined</source>
        <translation>Nincs vendégtípus megadva</translation>
    </message>
    <message>
        <source>Resend welcome email</source>
        <translation>Üdvözlő e-mail újraküldése</translation>
    </message>
    <message>
        <source>The QR code is use for enter doors with appropriate readers. The QR code is sent via the welcome email.
If a card already added then the QR code will be generated from that card.
If no card is added then a random card will be generated until then a placeholder card appears where the validity can be set.</source>
        <translation>A QR kóddal a megfelelő olvasóval ellátott ajtókon lehet belépni. A QR kódot az üdvözlő e-mail tartalmazza.
Ha már van hozzáadott kártya, a QR kód abból készül.
Ha nincs hozzáadott kártya, véletlen kártya készül; addig egy helyettesítő kártya jelenik meg, amelynél az érvényesség beállítható.</translation>
    </message>
    <message>
        <source>No cards to replace yet. Temporary cards are only available as replacement cards.</source>
        <translation>Még nincs cserélhető kártya. Ideiglenes kártya csak cserekártyaként adható.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Please wait...</source>
        <translation>Kérem, várjon...</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Hiba</translation>
    </message>
    <message>
        <source>The action failed.</source>
        <translation>A művelet nem sikerült.</translation>
    </message>
</context>
<context>
    <name>vantor::client::SoftwareUpgradePage</name>
    <message>
        <source>No upgrade is waiting: upgrades come with the system&apos;s packages.</source>
        <translation>Nincs várakozó frissítés: a frissítések a rendszer csomagjaival érkeznek.</translation>
    </message>
    <message>
        <source>Installed version: %1</source>
        <translation>Telepített verzió: %1</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>ismeretlen</translation>
    </message>
</context>
<context>
    <name>vantor::client::UsersAndDepartmentsPage</name>
    <message>
        <source>Users and departments</source>
        <translation>Felhasználók és részlegek</translation>
    </message>
    <message>
        <source>Departments</source>
        <translation>Részlegek</translation>
    </message>
    <message>
        <source>Users</source>
        <translation>Felhasználók</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Név</translation>
    </message>
    <message>
        <source>Department</source>
        <translation>Részleg</translation>
    </message>
    <message>
        <source>Access group</source>
        <translation>Jogosultsági csoport</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Típus</translation>
    </message>
    <message>
        <source>All users</source>
        <translation>Minden felhasználó</translation>
    </message>
    <message>
        <source>No department</source>
        <translation>Nincs részleg</translation>
    </message>
    <message>
        <source>Visitor</source>
        <translation>Látogató</translation>
    </message>
    <message>
        <source>Worker</source>
        <translation>Munkavállaló</translation>
    </message>
</context>
<context>
    <name>vantor::client::LockManager</name>
    <message>
        <source>The data is being edited elsewhere (%1).</source>
        <translation>Az adatokat máshol szerkesztik (%1).</translation>
    </message>
</context>
<context>
    <name>Enum: UserIdentificationTypeId</name>
    <message>
        <source>Identity card</source>
        <translation>Személyi igazolvány</translation>
    </message>
    <message>
        <source>Passport</source>
        <translation>Útlevél</translation>
    </message>
    <message>
        <source>Driving licence</source>
        <translation>Vezetői engedély</translation>
    </message>
    <message>
        <source>Residence permit</source>
        <translation>Tartózkodási engedély</translation>
    </message>
</context>
</TS>
