<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>CoreBridge</name>
    <message>
        <source>another program uses its network port</source>
        <translation>un autre programme utilise son port réseau</translation>
    </message>
    <message>
        <source>the network address it is set to use isn't available</source>
        <translation>l’adresse réseau qu’il doit utiliser n’est pas disponible</translation>
    </message>
    <message>
        <source>the system doesn't let it use its network port</source>
        <translation>le système ne le laisse pas utiliser son port réseau</translation>
    </message>
    <message>
        <source>error %1</source>
        <translation>erreur %1</translation>
    </message>
    <message>
        <source>Setting refused by the administrator: %1</source>
        <translation>Réglage refusé par l'administrateur : %1</translation>
    </message>
    <message>
        <source>The certificate file %1 isn't used (%2): only the system's certificate authorities are trusted.</source>
        <translation>Le fichier de certificats %1 n’est pas utilisé (%2) : seules les autorités de certification du système sont reconnues.</translation>
    </message>
    <message>
        <source>it is larger than %1 MB</source>
        <translation>il dépasse %1 Mo</translation>
    </message>
    <message>
        <source>it doesn't exist</source>
        <translation>il n’existe pas</translation>
    </message>
    <message>
        <source>it isn't a file</source>
        <translation>ce n’est pas un fichier</translation>
    </message>
    <message>
        <source>it holds no certificate</source>
        <translation>il ne contient aucun certificat</translation>
    </message>
    <message>
        <source>it can't be read</source>
        <translation>il est illisible</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Aujourd’hui</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Hier</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>à l'instant</translation>
    </message>
    <message>
        <source>yesterday, %1</source>
        <translation>hier, %1</translation>
    </message>
    <message>
        <source>tomorrow, %1</source>
        <translation>demain, %1</translation>
    </message>
    <message numerus="yes">
        <source>%n min ago</source>
        <translation>
            <numerusform>il y a %n min</numerusform>
            <numerusform>il y a %n min</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Transport</name>
    <message>
        <source>This setting is locked by your administrator.</source>
        <translation>Ce réglage est verrouillé par votre administrateur.</translation>
    </message>
    <message>
        <source>Setting refused.</source>
        <translation>Réglage refusé.</translation>
    </message>
</context>
<context>
    <name>StoreNotices</name>
    <message>
        <source>Your changes are saved again.</source>
        <translation>Vos modifications sont de nouveau enregistrées.</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>le disque est plein</translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation>le disque est en lecture seule</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>permission refusée</translation>
    </message>
    <message>
        <source>something else stands in its place</source>
        <translation>autre chose occupe sa place</translation>
    </message>
    <message>
        <source>it is damaged</source>
        <translation>il est endommagé</translation>
    </message>
    <message>
        <source>it is too large</source>
        <translation>il est trop volumineux</translation>
    </message>
    <message>
        <source>Nothing can be saved: the folder %1 can't be written (%2). Fix it, then restart Sulvan Ilo.</source>
        <translation>Rien ne peut être enregistré : impossible d’écrire dans le dossier %1 (%2). Corrigez-le, puis redémarrez Sulvan Ilo.</translation>
    </message>
    <message>
        <source>%1 can't be read (%2), so nothing is saved in its place. Make it readable and restart Sulvan Ilo, or start afresh: the file is then kept aside.</source>
        <translation>Impossible de lire %1 (%2) : rien n’est donc enregistré à sa place. Rendez-le lisible et redémarrez Sulvan Ilo, ou repartez de zéro : le fichier sera alors mis de côté.</translation>
    </message>
    <message>
        <source>Your changes aren't saved: %1 (%2). Sulvan Ilo keeps trying, and saves them as soon as it can.</source>
        <translation>Vos modifications ne sont pas enregistrées : %1 (%2). Sulvan Ilo réessaie et les enregistrera dès que possible.</translation>
    </message>
    <message>
        <source>%1 couldn't be read (%2): its previous copy is used, and the file is kept as %3.</source>
        <translation>Impossible de lire %1 (%2) : sa copie précédente est utilisée, et le fichier est gardé sous le nom %3.</translation>
    </message>
    <message>
        <source>%1 couldn't be kept aside.</source>
        <translation>Impossible de mettre %1 de côté.</translation>
    </message>
    <message>
        <source>%1 couldn't be kept aside (%2).</source>
        <translation>Impossible de mettre %1 de côté (%2).</translation>
    </message>
</context>
</TS>
