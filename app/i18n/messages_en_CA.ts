<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_CA">
<context>
    <name>LinkOptionsDialog</name>
    <message numerus="yes">
        <source>%n photo(s)</source>
        <translation>
            <numerusform>%n photo</numerusform>
            <numerusform>%n photos</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MessagesPage</name>
    <message numerus="yes">
        <source>%n of your numbers can't be reached: this computer keeps a live connection for its first %1 numbers only.</source>
        <translation>
            <numerusform>%n of your numbers can't be reached: this computer keeps a live connection for its first %1 numbers only.</numerusform>
            <numerusform>%n of your numbers can't be reached: this computer keeps a live connection for its first %1 numbers only.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n numbers can't be reached right now: the service doesn't answer.</source>
        <translation>
            <numerusform>%n number can't be reached right now: the service doesn't answer.</numerusform>
            <numerusform>%n numbers can't be reached right now: the service doesn't answer.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n numbers can't be reached: the service refuses their connection.</source>
        <translation>
            <numerusform>%n number can't be reached: the service refuses its connection.</numerusform>
            <numerusform>%n numbers can't be reached: the service refuses their connection.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MyLinksDialog</name>
    <message numerus="yes">
        <source>%n photo(s)</source>
        <translation>
            <numerusform>%n photo</numerusform>
            <numerusform>%n photos</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ConversationRow</name>
    <message numerus="yes">
        <source>%n unread message(s)</source>
        <translation>
            <numerusform>%n unread message</numerusform>
            <numerusform>%n unread messages</numerusform>
        </translation>
    </message>
</context>
</TS>
