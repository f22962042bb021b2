<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_CA">
<context>
    <name>ContactsPage</name>
    <message numerus="yes">
        <source>%n number(s) to save</source>
        <translation>
            <numerusform>%n number to save</numerusform>
            <numerusform>%n numbers to save</numerusform>
        </translation>
    </message>
</context>
</TS>
