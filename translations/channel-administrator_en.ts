<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ImagePreview</name>
    <message>
        <source>Su&amp;ggest Colours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fills Background Colour with the main colour of the picture and Font Colour with black or white, whichever reads better on it; Add or Edit applies them (Alt+G)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fills the background and font colour fields with colours from the picture</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please wait</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAddImagesDialog</name>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image address itself</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From a pattern</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>{folder}, {name}, {stem} and {ext} stand for the parts of the image address; Return applies the pattern</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These colours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From each picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From each picture: each row&apos;s thumbnail (or its image) is fetched, its main colour becomes the background and black or white, whichever reads better, the font colour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make titles &amp;unique</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Images to add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thumbnail pattern</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Thumbnail address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Background colour of all rows:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Font colour of all rows:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Colours:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No thumbnail addresses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>First row: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add 1 Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add %1 Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 rows ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 left out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (%1 still checking)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; 1 address already in the file or above</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 addresses already in the file or above</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAddImagesModel</name>
    <message>
        <source>This address is in the file already</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This address is in row %1 too</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The title; double-click to change it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not taken from the picture: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFormMain</name>
    <message>
        <source>Nimra - Channel Administrator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Load Channel Control File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save Channel Control File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create New Channel Control File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Publish Channel Control File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help for the field that has the focus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel Copyright</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel News URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Terms &amp;&amp; Conditions URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subscription URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subscription Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test News URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the channel news address in the web browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Set URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Terms &amp; Conditions URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the terms and conditions address in the web browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Preview URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the preview address in the web browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Subscription URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the subscription address in the web browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The channel&apos;s images by title; the selected one is shown under Image Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thumbnail URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background Colour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font Colour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Image URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the image&apos;s address in the web browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Thumbnail URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the thumbnail&apos;s address in the web browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select background colour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chooses the image&apos;s background colour in the colour dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Colour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select font colour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chooses the image&apos;s font colour in the colour dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check All Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What&apos;s Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How to publish the channel control file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1) Once you&apos;ve saved your channel control file you need to upload it to your website.  
If you don&apos;t have access to a website, for example, your images are hosted by a third party that doesn&apos;t allow 
you to upload anything other than images, then you won&apos;t really be able to use Nimra to publish your work.
That said, if you have a friend that has webspace then ask them to host the control file. It&apos;s tiny and probably 
won&apos;t cost them much in terms of bandwidth.
If you&apos;re REALLY stuck then we can host your control file for you, but be aware it&apos;ll be difficult to make changes 
when you want to add and remove images to your channel.

Some good news - If you host your own channel control file then you will be able to add/edit and remove 
images from your channel whenever you want. Nimra will automatically get the latest version of your channel 
control file before it does a wallpaper change.


2) Once you have saved and uploaded your channel control file, email us the link. Once we have the URL to 
your control file we can check it for errors and if all is well, add it to our database.


3) Send your channel control file URL to: %CONTACT_EMAIL%


4) If we already have your channel in our database then as soon as you upload your changed channel control 
file, Nimra users will automatically see the changes you&apos;ve added so there&apos;s nothing else for you to do!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking the image address…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking the thumbnail address…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TImageListAddresses</name>
    <message>
        <source>Image addresses, one per line:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
