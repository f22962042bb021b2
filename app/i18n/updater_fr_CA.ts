<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>Main</name>
    <message>
        <source>What&apos;s new in Sulvan Ilo %1</source>
        <translation>Nouveautés de Sulvan Ilo %1</translation>
    </message>
</context>
</TS>
