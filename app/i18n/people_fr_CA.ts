<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>SpamBadge</name>
    <message>
        <source>Reported spam</source>
        <translation>Spam signalé</translation>
    </message>
    <message>
        <source>Likely spam</source>
        <translation>Spam probable</translation>
    </message>
</context>
<context>
    <name>MemoClipRow</name>
    <message>
        <source>Play the start of the call</source>
        <translation>Écouter le début de l’appel</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Both</source>
        <translation>Les deux</translation>
    </message>
    <message>
        <source>Me</source>
        <translation>Moi</translation>
    </message>
    <message>
        <source>Them</source>
        <translation>L’autre</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Delete this recording?</source>
        <translation>Supprimer cet enregistrement?</translation>
    </message>
    <message>
        <source>The start of this call will be erased from this computer.</source>
        <translation>Le début de cet appel sera effacé de cet ordinateur.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VoicemailPage</name>
    <message>
        <source>Voicemail</source>
        <translation>Messagerie vocale</translation>
    </message>
</context>
<context>
    <name>ContactsPage</name>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
</context>
<context>
    <name>HistoryPage</name>
    <message>
        <source>History</source>
        <translation>Historique</translation>
    </message>
</context>
<context>
    <name>Contacts</name>
    <message>
        <source>A contact change was refused by the server.</source>
        <translation>Le serveur a refusé une modification de contact.</translation>
    </message>
</context>
<context>
    <name>Memos</name>
    <message>
        <source>This recording can't be played.</source>
        <translation>Cet enregistrement ne peut pas être lu.</translation>
    </message>
</context>
<context>
    <name>Records</name>
    <message>
        <source>Report and clip sent to Sulvan (%1)</source>
        <translation>Signalement et extrait envoyés à Sulvan (%1)</translation>
    </message>
    <message>
        <source>Report sent to Sulvan (%1)</source>
        <translation>Signalement envoyé à Sulvan (%1)</translation>
    </message>
    <message>
        <source>Marked as spam on this computer</source>
        <translation>Marqué comme spam sur cet ordinateur</translation>
    </message>
    <message>
        <source>Marked as spam here, but the report couldn't be sent to Sulvan</source>
        <translation>Marqué comme spam ici, mais le signalement n’a pas pu être envoyé à Sulvan</translation>
    </message>
</context>
</TS>
