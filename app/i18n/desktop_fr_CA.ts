<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>CallAlerts</name>
    <message>
        <source>Incoming call: %1</source>
        <translation>Appel entrant : %1</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Répondre</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Refuser</translation>
    </message>
    <message>
        <source>Answer the incoming call</source>
        <translation>Répondre à l’appel entrant</translation>
    </message>
    <message>
        <source>Decline the incoming call</source>
        <translation>Refuser l’appel entrant</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Open Sulvan Ilo</source>
        <translation>Ouvrir Sulvan Ilo</translation>
    </message>
    <message>
        <source>Voicemail</source>
        <translation>Boîte vocale</translation>
    </message>
    <message>
        <source>Voicemail (%1 new)</source>
        <translation>Boîte vocale (%1 nouveaux)</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>New voicemail</source>
        <translation>Nouveau message vocal</translation>
    </message>
    <message>
        <source>Missed call</source>
        <translation>Appel manqué</translation>
    </message>
    <message numerus="yes">
        <source>%n new message(s) in your voicemail.</source>
        <translation>
            <numerusform>%n nouveau message dans votre boîte vocale.</numerusform>
            <numerusform>%n nouveaux messages dans votre boîte vocale.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n missed call(s)</source>
        <translation>
            <numerusform>%n appel manqué</numerusform>
            <numerusform>%n appels manqués</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new voicemail(s)</source>
        <translation>
            <numerusform>%n nouveau message vocal</numerusform>
            <numerusform>%n nouveaux messages vocaux</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>UpdateBanner</name>
    <message>
        <source>Downloading Sulvan Ilo %1… %2 %</source>
        <translation>Téléchargement de Sulvan Ilo %1… %2 %</translation>
    </message>
    <message>
        <source>Sulvan Ilo %1 is installed. Restart to use it.</source>
        <translation>Sulvan Ilo %1 est installé. Redémarrez pour l’utiliser.</translation>
    </message>
    <message>
        <source>The update couldn&apos;t be installed. It will be tried again later.</source>
        <translation>La mise à jour n’a pas pu être installée. Elle sera tentée de nouveau plus tard.</translation>
    </message>
    <message>
        <source>Sulvan Ilo %1 is available. This update is required.</source>
        <translation>Sulvan Ilo %1 est disponible. Cette mise à jour est obligatoire.</translation>
    </message>
    <message>
        <source>Sulvan Ilo %1 is available.</source>
        <translation>Sulvan Ilo %1 est disponible.</translation>
    </message>
    <message>
        <source>What&apos;s new</source>
        <translation>Nouveautés</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installer</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>After the call</source>
        <translation>Après l’appel</translation>
    </message>
    <message>
        <source>Restart now</source>
        <translation>Redémarrer maintenant</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>UpdatedBanner</name>
    <message>
        <source>Sulvan Ilo was updated to version %1.</source>
        <translation>Sulvan Ilo a été mis à jour à la version %1.</translation>
    </message>
    <message>
        <source>See what&apos;s new</source>
        <translation>Voir les nouveautés</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Masquer</translation>
    </message>
</context>
<context>
    <name>NotesDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>No notes to show.</source>
        <translation>Aucune note à afficher.</translation>
    </message>
</context>
</TS>
