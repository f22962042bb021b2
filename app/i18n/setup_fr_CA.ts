<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_CA">
<context>
    <name>CodeTiles</name>
    <message>
        <source>Anchor</source>
        <translation>Ancre</translation>
    </message>
    <message>
        <source>Banana</source>
        <translation>Banane</translation>
    </message>
    <message>
        <source>Cactus</source>
        <translation>Cactus</translation>
    </message>
    <message>
        <source>Dolphin</source>
        <translation>Dauphin</translation>
    </message>
    <message>
        <source>Elephant</source>
        <translation>Éléphant</translation>
    </message>
    <message>
        <source>Flamingo</source>
        <translation>Flamant</translation>
    </message>
    <message>
        <source>Giraffe</source>
        <translation>Girafe</translation>
    </message>
    <message>
        <source>Helicopter</source>
        <translation>Hélicoptère</translation>
    </message>
    <message>
        <source>Juggler</source>
        <translation>Jongleur</translation>
    </message>
    <message>
        <source>Kangaroo</source>
        <translation>Kangourou</translation>
    </message>
    <message>
        <source>Mountain</source>
        <translation>Montagne</translation>
    </message>
    <message>
        <source>Nest</source>
        <translation>Nid</translation>
    </message>
    <message>
        <source>Panda</source>
        <translation>Panda</translation>
    </message>
    <message>
        <source>Quebec</source>
        <translation>Québec</translation>
    </message>
    <message>
        <source>Robot</source>
        <translation>Robot</translation>
    </message>
    <message>
        <source>Sushi</source>
        <translation>Sushi</translation>
    </message>
    <message>
        <source>Tiger</source>
        <translation>Tigre</translation>
    </message>
    <message>
        <source>Violin</source>
        <translation>Violon</translation>
    </message>
    <message>
        <source>Yo-yo</source>
        <translation>Yo-yo</translation>
    </message>
    <message>
        <source>Zebra</source>
        <translation>Zèbre</translation>
    </message>
    <message>
        <source>Letters</source>
        <translation>Lettres</translation>
    </message>
    <message>
        <source>Pictures</source>
        <translation>Images</translation>
    </message>
</context>
<context>
    <name>SetupPage</name>
    <message>
        <source>Code good until %1</source>
        <translation>Code valide jusqu’à %1</translation>
    </message>
    <message>
        <source>New code in %1</source>
        <translation>Nouveau code dans %1</translation>
    </message>
    <message>
        <source>Welcome to Sulvan Ilo</source>
        <translation>Bienvenue dans Sulvan Ilo</translation>
    </message>
    <message>
        <source>Activate this phone with Sulvan: your administrator links it to your line, and it sets itself up as soon as that is done.</source>
        <translation>Activez ce téléphone avec Sulvan : votre administrateur le relie à votre ligne, et il se configure dès que c’est fait.</translation>
    </message>
    <message>
        <source>Activate with Sulvan</source>
        <translation>Activer avec Sulvan</translation>
    </message>
    <message>
        <source>Manual setup (advanced)</source>
        <translation>Configuration manuelle (avancée)</translation>
    </message>
    <message>
        <source>Activating…</source>
        <translation>Activation…</translation>
    </message>
    <message>
        <source>Activation code</source>
        <translation>Code d’activation</translation>
    </message>
    <message>
        <source>Give this code to your administrator, or enter it at </source>
        <translation>Donnez ce code à votre administrateur, ou entrez-le sur </translation>
    </message>
    <message>
        <source> (Devices › Activate a device).</source>
        <translation> (Appareils › Activer un appareil).</translation>
    </message>
    <message>
        <source>Copy code</source>
        <translation>Copier le code</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Copié</translation>
    </message>
    <message>
        <source>I have an activation key</source>
        <translation>J’ai une clé d’activation</translation>
    </message>
    <message>
        <source>XXXX-XXXX-XXXX</source>
        <translation>XXXX-XXXX-XXXX</translation>
    </message>
    <message>
        <source>Activation key</source>
        <translation>Clé d’activation</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>Activer</translation>
    </message>
    <message>
        <source>or</source>
        <translation>ou</translation>
    </message>
    <message>
        <source>Sign in with Sulvan</source>
        <translation>Se connecter avec Sulvan</translation>
    </message>
    <message>
        <source>Back to the code</source>
        <translation>Retour au code</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
</context>
<context>
    <name>SigninPanel</name>
    <message>
        <source>Finish signing in in your browser, then come back here.</source>
        <translation>Terminez la connexion dans votre navigateur, puis revenez ici.</translation>
    </message>
    <message>
        <source>Looking for your softphones…</source>
        <translation>Recherche de vos téléphones logiciels…</translation>
    </message>
    <message>
        <source>Activating…</source>
        <translation>Activation…</translation>
    </message>
    <message>
        <source>No softphone is given to %1 yet. Ask your administrator, or use the activation code.</source>
        <translation>Aucun téléphone logiciel n’est encore attribué à %1. Demandez à votre administrateur, ou utilisez le code d’activation.</translation>
    </message>
    <message>
        <source>Signed in as %1. Choose the softphone to use on this computer:</source>
        <translation>Connecté en tant que %1. Choisissez le téléphone logiciel à utiliser sur cet ordinateur :</translation>
    </message>
    <message>
        <source>Sign in with Sulvan</source>
        <translation>Se connecter avec Sulvan</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Réessayer</translation>
    </message>
</context>
<context>
    <name>ManualForm</name>
    <message>
        <source>User</source>
        <translation>Utilisateur</translation>
    </message>
    <message>
        <source>Domain</source>
        <translation>Domaine</translation>
    </message>
    <message>
        <source>pbx.sulvan.com</source>
        <translation>pbx.sulvan.com</translation>
    </message>
    <message>
        <source>Authentication ID</source>
        <translation>ID d’authentification</translation>
    </message>
    <message>
        <source>optional</source>
        <translation>facultatif</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Mandataire</translation>
    </message>
    <message>
        <source>optional, e.g. sip:pbx.sulvan.com</source>
        <translation>facultatif, p. ex. sip:pbx.sulvan.com</translation>
    </message>
    <message>
        <source>Transport</source>
        <translation>Transport</translation>
    </message>
    <message>
        <source>Display name</source>
        <translation>Nom affiché</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
</TS>
