<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hu_HU">
<context>
    <name>SelvaranPublishCardDialog</name>
    <message>
        <source>Visitor must have a valid Id Card number.</source>
        <translation>A vendégnek rendelkeznie kell egy azónosító kártyaszámmal.</translation>
    </message>
</context>
<context>
    <name>vantor::client::SelvaranConfigurationDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialógus</translation>
    </message>
    <message>
        <source>HFEs</source>
        <translation>HFE-k</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Sorozatszám</translation>
    </message>
    <message>
        <source>Health check</source>
        <translation>Ellenőrzés</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Kategóriák</translation>
    </message>
    <message>
        <source>Category Name</source>
        <translation>Kategória Név</translation>
    </message>
    <message>
        <source>Category Code</source>
        <translation>Kategória Kód</translation>
    </message>
    <message>
        <source>Generate default categories</source>
        <translation>Alapértelmezett kategóriák generálása</translation>
    </message>
    <message>
        <source>Turnstile Gates</source>
        <translation>Forgóvillák</translation>
    </message>
    <message>
        <source>Turnstile Gate Serial Number</source>
        <translation>Forgóvilla Sorozatszám</translation>
    </message>
    <message>
        <source>Synchronize with HFEs</source>
        <translation>Szinkronizáció HFE-kel</translation>
    </message>
    <message>
        <source>SSL PFX Location</source>
        <translation>SSL PFX helye</translation>
    </message>
    <message>
        <source>Ignore SSL errors</source>
        <translation>SSL hibák mellőzése</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Jelszó</translation>
    </message>
    <message>
        <source>Default access group</source>
        <translation>Alapértelemzett Jogosítási csoport</translation>
    </message>
    <message>
        <source>Add category</source>
        <translation>Új kategória</translation>
    </message>
    <message>
        <source>Add HFE</source>
        <translation>Új HFE</translation>
    </message>
    <message>
        <source>All of your categories will be deleted during the process. Do you wish to continue?</source>
        <translation>Minden létező kategória törölve lesz a folyamat során. Kívánja folytatni?</translation>
    </message>
    <message>
        <source>All turnstile gate must have a serial number assigned to them in the correct format, otherwise the communication will fail.</source>
        <translation>A kommunikációhoz szükséges a forgóvilláknak a sorozatszámát megadani. Ezeket az összes ajtóra meg kell tenni a definiált formátumban, különben sikertelen lesz a kommunikáció.</translation>
    </message>
    <message>
        <source>Are you sure?</source>
        <translation>Biztos benne?</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Kategória</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>törlés</translation>
    </message>
    <message>
        <source>Duplicated serial numbers!</source>
        <translation>Duplikált sorozatszám!</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Sikertelen!</translation>
    </message>
    <message>
        <source>Health check result</source>
        <translation>Ellenőrzés eredménye</translation>
    </message>
    <message>
        <source>https://</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If you remove a Category, the Name and connections with that type will be deleted. Do you wish to continue?</source>
        <translation>Ha kitörölsz egy kategóriát, akkor a kapcsolatai is törlödni fognak. Akarod folytatni?</translation>
    </message>
    <message>
        <source>If you remove a HFE, the URL and connections with that type will be deleted. Do you wish to continue?</source>
        <translation>Ha kitörölsz egy HFE-t, akkor az URL és a kapcsolatai is törlödni fognak. Akarod folytatni?</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Név</translation>
    </message>
    <message>
        <source>No category selected</source>
        <translation>Nincs kategória kiválasztva</translation>
    </message>
    <message>
        <source>No group</source>
        <translation>Nincs csoport</translation>
    </message>
    <message>
        <source>No HFE selected</source>
        <translation>Nincs HFE kiválasztva</translation>
    </message>
    <message>
        <source>Select a category to edit</source>
        <translation>Válasz ki egy kategóriát a szerkesztéshez</translation>
    </message>
    <message>
        <source>(unchanged)</source>
        <translation>(változatlan)</translation>
    </message>
    <message>
        <source>(no password key)</source>
        <translation>(nincs jelszókulcs)</translation>
    </message>
    <message>
        <source>The password cannot be changed here: the host&apos;s password key is missing or cannot be read.</source>
        <translation>A jelszó itt nem módosítható: a szerver jelszókulcsa hiányzik vagy nem olvasható.</translation>
    </message>
    <message>
        <source>Select a HFE to edit</source>
        <translation>Válasz ki egy HFE-t a szerkesztéshez.</translation>
    </message>
    <message>
        <source>Select a turnstile gate to edit</source>
        <translation>Válasz ki egy forgóvillát a szerkesztéshez</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Sorozatszám</translation>
    </message>
    <message>
        <source>Successful!</source>
        <translation>Sikeres!</translation>
    </message>
    <message>
        <source>Synchronization result</source>
        <translation>Szinkronizáció eredménye</translation>
    </message>
    <message>
        <source>The chosen access group will be set to the users who were sent by the HFE.</source>
        <translation>Az alapéretelmezett jogosítási csoport kerül beállításra a HFE által küldött felhasználóknak.</translation>
    </message>
    <message>
        <source>The communication needs private and public keys. You should specify the fully qualified path to it and the password.</source>
        <translation>A kommunikációhoz privát és publikus kulcs szükséges. Itt kell megadni a kulcspár teljes elérési útját és a jelszavát.</translation>
    </message>
    <message>
        <source>The HFE-s should be added here with their doors and URL/IP address.</source>
        <translation>Itt kell felvenni a használt HFE-ket és beállítani az elérési útvonalukat és a hozzájuk tartozó ajtókat.</translation>
    </message>
    <message>
        <source>The visitor entry reasons and codes should be added here. The reasons are defined by the Selvaran system.</source>
        <translation>Itt kell felvenni a vendégek lehetséges belépési okait és a hozzájuk tartozó kódokat. A kategória-kód párok az Selvaran rendszer által előre definiáltak.</translation>
    </message>
</context>
<context>
    <name>vantor::client::SelvaranPublishCardDialog</name>
    <message>
        <source>Access group</source>
        <translation>Jogosítási csoport</translation>
    </message>
    <message>
        <source>Activate user</source>
        <translation>Felhasználó aktiválása</translation>
    </message>
    <message>
        <source>Add photo</source>
        <translation>Fénykép hozzáadása</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Lakcím</translation>
    </message>
    <message>
        <source>Assigned cards</source>
        <translation>Hozzárendelt kártyák</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>Vállalat</translation>
    </message>
    <message>
        <source>Department</source>
        <translation>Részleg</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialógus</translation>
    </message>
    <message>
        <source>Displayed name</source>
        <translation>Megjelenített név</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Escorting user</source>
        <translation>Kísérő személy</translation>
    </message>
    <message>
        <source>First name</source>
        <translation>Keresztnév</translation>
    </message>
    <message>
        <source>Generate QR code</source>
        <translation>QR kód generálása</translation>
    </message>
    <message>
        <source>Id Card Type</source>
        <translation>Azonosítókártya típus</translation>
    </message>
    <message>
        <source>Id Card number</source>
        <translation>Szem. ig. szám</translation>
    </message>
    <message>
        <source>Job title</source>
        <translation>Beosztás</translation>
    </message>
    <message>
        <source>Last name</source>
        <translation>Vezetéknév</translation>
    </message>
    <message>
        <source>License plate</source>
        <translation>Rendszám</translation>
    </message>
    <message>
        <source>Long live guest label</source>
        <translation>Hosszú távú vendég címke</translation>
    </message>
    <message>
        <source>No current cards</source>
        <translation>Jelenleg nincs kártyája</translation>
    </message>
    <message>
        <source>PIN</source>
        <translation>PIN kód</translation>
    </message>
    <message>
        <source>Personal data</source>
        <translation>Személyes adatok</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Telefonszám</translation>
    </message>
    <message>
        <source>Publish card</source>
        <translation>Kártya kiadása</translation>
    </message>
    <message>
        <source>Reason of entry</source>
        <translation>Belépés oka</translation>
    </message>
    <message>
        <source>Remaining entries:</source>
        <translation>Fennmaradó alkalmak:</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Visszaállítás</translation>
    </message>
    <message>
        <source>Send welcome email</source>
        <translation>Küldjünk üdvözlő emailt</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Típus</translation>
    </message>
    <message>
        <source>Upload immediately</source>
        <translation>Azonnali feltöltés</translation>
    </message>
    <message>
        <source>User ID</source>
        <translation>Azonosító</translation>
    </message>
    <message>
        <source>User is handicapped</source>
        <translation>Mozgássérült</translation>
    </message>
    <message>
        <source>Validation</source>
        <translation>Validáció</translation>
    </message>
    <message>
        <source>Visitor selection</source>
        <translation>Vendég választása</translation>
    </message>
</context>
<context>
    <name>vantor::plugins::SelvaranPlugin</name>
    <message>
        <source>This plugin sends movement events to HFEs.</source>
        <translation>Ez a plugin belépési adatokat küld HFE-knek.</translation>
    </message>
    <message>
        <source>Selvaran plugin</source>
        <translation>Selvaran bővítmény</translation>
    </message>
    <message>
        <source>Selvaran sync configuration</source>
        <translation>Selvaran szink. beállítása</translation>
    </message>
    <message>
        <source>Selvaran synchronization configuration</source>
        <translation>Selvaran szinkronizáció beállítása</translation>
    </message>
</context>
</TS>
