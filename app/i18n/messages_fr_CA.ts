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
<context>
    <name>TextMessages</name>
    <message>
        <source>The pictures are too large to send (10 MB in all).</source>
        <translation>Les images sont trop lourdes pour être envoyées (10 Mo en tout).</translation>
    </message>
    <message>
        <source>The carrier refused these files.</source>
        <translation>L'opérateur a refusé ces fichiers.</translation>
    </message>
    <message>
        <source>Text message not sent.</source>
        <translation>Texto non envoyé.</translation>
    </message>
</context>
<context>
    <name>Composer</name>
    <message>
        <source>Message not sent: chat is off for this extension.</source>
        <translation>Message non envoyé : la messagerie est désactivée pour ce poste.</translation>
    </message>
    <message>
        <source>Message not sent: no such extension.</source>
        <translation>Message non envoyé : ce poste n'existe pas.</translation>
    </message>
    <message>
        <source>Message not sent: a file is larger than 10 MB.</source>
        <translation>Message non envoyé : un fichier dépasse 10 Mo.</translation>
    </message>
    <message>
        <source>Message not sent: a file was moved or deleted.</source>
        <translation>Message non envoyé : un fichier a été déplacé ou supprimé.</translation>
    </message>
    <message>
        <source>Message not sent: files can't be sent yet.</source>
        <translation>Message non envoyé : l'envoi de fichiers n'est pas encore offert.</translation>
    </message>
    <message>
        <source>Message not sent (%1).</source>
        <translation>Message non envoyé (%1).</translation>
    </message>
</context>
<context>
    <name>Notices</name>
    <message>
        <source>This message is closed: it takes no more answers</source>
        <translation>Ce message est fermé : il ne prend plus de réponse</translation>
    </message>
    <message>
        <source>Your answer couldn't be sent to Sulvan. Try again.</source>
        <translation>Votre réponse n'a pas pu être envoyée à Sulvan. Réessayez.</translation>
    </message>
    <message>
        <source>Your choice couldn't be sent to Sulvan. Try again.</source>
        <translation>Votre choix n'a pas pu être envoyé à Sulvan. Réessayez.</translation>
    </message>
    <message>
        <source>Thank you: the logs were sent to Sulvan.</source>
        <translation>Merci : les traces ont été envoyées à Sulvan.</translation>
    </message>
</context>
</TS>
