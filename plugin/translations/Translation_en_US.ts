<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MainWindow</name>
    <message>
        <source>Broadcast Source:</source>
        <translation>Broadcast Source:</translation>
    </message>
    <message>
        <source>Broadcast IP:</source>
        <translation>Broadcast IP:</translation>
    </message>
    <message>
        <source>Broadcast Port:</source>
        <translation>Broadcast Port:</translation>
    </message>
    <message>
        <source>Local Port:</source>
        <translation>Local Port:</translation>
    </message>
    <message>
        <source>Motion</source>
        <translation>Motion</translation>
    </message>
    <message>
        <source>Character:</source>
        <translation>Character:</translation>
    </message>
    <message>
        <source>Expression</source>
        <translation>Expression</translation>
    </message>
    <message>
        <source>Control Type:</source>
        <translation>Control Type:</translation>
    </message>
    <message>
        <source>Blend Shape</source>
        <translation>Blend Shape</translation>
    </message>
    <message>
        <source>Controler</source>
        <translation>Controler</translation>
    </message>
    <message>
        <source>Main Blend Shape:</source>
        <translation>Main Blend Shape:</translation>
    </message>
    <message>
        <source>Expand Details</source>
        <translation>Expand Details</translation>
    </message>
    <message>
        <source>Controler Type:</source>
        <translation>Controler Type:</translation>
    </message>
    <message>
        <source>Controler GUI:</source>
        <translation>Controler GUI:</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>StopRecord</source>
        <translation>StopRecord</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Language / 语言:</source>
        <translation>Language / 语言:</translation>
    </message>
    <message>
        <source>Font Size:</source>
        <translation>Font Size:</translation>
    </message>
    <message>
        <source>Plugin Version:</source>
        <translation>Plugin Version:</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
</context>
</TS>
