<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>Attachments</name>
    <message>
        <source>A file is larger than 10 MB.</source>
        <translation>Un fichier dépasse 10 Mo.</translation>
    </message>
    <message>
        <source>At most 10 files per message.</source>
        <translation>Au plus 10 fichiers par message.</translation>
    </message>
</context>
<context>
    <name>MessagesPage</name>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
    </message>
</context>
<context>
    <name>NoticesPage</name>
    <message>
        <source>Sulvan</source>
        <translation>Sulvan</translation>
    </message>
</context>
</TS>
