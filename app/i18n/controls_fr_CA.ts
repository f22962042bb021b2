<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>LinkFallback</name>
    <message>
        <source>Your web browser didn't open. Copy this address and open it in a browser:</source>
        <translation>Votre navigateur Web ne s’est pas ouvert. Copiez cette adresse et ouvrez-la dans un navigateur :</translation>
    </message>
    <message>
        <source>Address to open</source>
        <translation>Adresse à ouvrir</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Copiée</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
</context>
</TS>
