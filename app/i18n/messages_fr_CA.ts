<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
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
