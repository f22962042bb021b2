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
<context>
    <name>Updater</name>
    <message>
        <source>Version %1 was refused: it isn&apos;t newer than this one.</source>
        <translation>La version %1 a été refusée : elle n’est pas plus récente que celle-ci.</translation>
    </message>
    <message>
        <source>Can&apos;t reach the update server.</source>
        <translation>Le serveur de mises à jour est injoignable.</translation>
    </message>
    <message>
        <source>The update server&apos;s address isn&apos;t allowed.</source>
        <translation>L’adresse du serveur de mises à jour n’est pas autorisée.</translation>
    </message>
    <message>
        <source>The update server&apos;s answer can&apos;t be read.</source>
        <translation>La réponse du serveur de mises à jour est illisible.</translation>
    </message>
    <message>
        <source>The new version&apos;s download address isn&apos;t allowed.</source>
        <translation>L’adresse de téléchargement de la nouvelle version n’est pas autorisée.</translation>
    </message>
    <message>
        <source>Version %1 has no valid checksum on the server.</source>
        <translation>La version %1 n’a pas de somme de contrôle valide sur le serveur.</translation>
    </message>
    <message>
        <source>Version %1 has no valid signature on the server.</source>
        <translation>La version %1 n’a pas de signature valide sur le serveur.</translation>
    </message>
    <message>
        <source>The download of version %1 failed.</source>
        <translation>Le téléchargement de la version %1 a échoué.</translation>
    </message>
    <message>
        <source>The download of version %1 is damaged: its checksum doesn&apos;t match.</source>
        <translation>Le téléchargement de la version %1 est endommagé : sa somme de contrôle ne correspond pas.</translation>
    </message>
    <message>
        <source>Version %1 was refused: its signature isn&apos;t valid.</source>
        <translation>La version %1 a été refusée : sa signature n’est pas valide.</translation>
    </message>
    <message>
        <source>Can&apos;t save the update in %1.</source>
        <translation>Impossible d’enregistrer la mise à jour dans %1.</translation>
    </message>
    <message>
        <source>Can&apos;t replace %1 with the new version.</source>
        <translation>Impossible de remplacer %1 par la nouvelle version.</translation>
    </message>
    <message>
        <source>The release notes can&apos;t be shown: the update server can&apos;t be reached.</source>
        <translation>Impossible d’afficher les notes de version : le serveur de mises à jour est injoignable.</translation>
    </message>
    <message>
        <source>The release notes can&apos;t be shown: their address isn&apos;t allowed.</source>
        <translation>Impossible d’afficher les notes de version : leur adresse n’est pas autorisée.</translation>
    </message>
    <message>
        <source>The release notes can&apos;t be shown: the update server&apos;s answer can&apos;t be read.</source>
        <translation>Impossible d’afficher les notes de version : la réponse du serveur de mises à jour est illisible.</translation>
    </message>
    <message>
        <source>The update failed (%1).</source>
        <translation>La mise à jour a échoué (%1).</translation>
    </message>
</context>
</TS>
