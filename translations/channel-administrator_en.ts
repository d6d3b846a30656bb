<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AddPictures</name>
    <message>
        <source>Pictures (*.jpg *.jpeg *.png *.gif *.bmp *.webp *.tif *.tiff);;All Files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no public folder: the pictures would have no addresses.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add would refuse the pictures&apos; addresses: &quot;%1&quot;. The public folder must be an http:// address.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AddressEntry</name>
    <message>
        <source>&amp;OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AddressOpener</name>
    <message>
        <source>no program on this computer opens such addresses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>xdg-open ended abnormally</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the program that should open it failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>xdg-open ended with code %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>xdg-open could not be started (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source>The file %1 does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finishing the publish of %1…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CaptionStrip</name>
    <message>
        <source>colour not valid</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Shows this help and ends.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows the program&apos;s version and ends.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nimra Channel Administrator: edits channel control files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The channel control file to open, as if dropped on the window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage: %1 [options] [FILE]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2
Try &apos;%1 --help&apos; for more information.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2: no such file
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2: not a file
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Contrast</name>
    <message>
        <source>Contrast %1:1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The caption may be hard to read (contrast %1:1; 4.5:1 or more reads well).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>Control Files (*.xml)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Control File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Control File</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HistoryMenu</name>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo</source>
        <translation type="unfinished"></translation>
    </message>
</context>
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
    <message>
        <source>Loading preview…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No preview: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This address redirects: Add and Edit will refuse it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image preview</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NewImageCheck</name>
    <message>
        <source>You must enter a URL for the image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make sure you enter the WHOLE path for the image URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I can&apos;t find the image you pointed too</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make sure you enter the WHOLE path for the thumbnail URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I can&apos;t find the thumbnail you pointed too.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Double check the Desktop Text Colour format - should be #xxxxxx where each x is a letter from a-f or a number from 0-9</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Double check the Desktop Background Colour format - should be #xxxxxx where each x is a letter from a-f or a number from 0-9</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You&apos;re Image title must be unique</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NewImageControls</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PictureDecoder</name>
    <message>
        <source>not an image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>picture too large to show</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PictureThumbnail</name>
    <message>
        <source>not a file that can be read (a folder, a device or a broken link)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the picture is damaged or cut off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>too large: %1 × %2 pixels would need more than %3 MB to decode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file cannot be read (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is larger than %1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the thumbnail could not be made (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PublishDialog</name>
    <message>
        <source>Publish</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Upload address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sftp://host[:port]/path/file.xml, ftps://… (explicit TLS), ftp://…, or https://… / http://… for WebDAV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User &amp;name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pass&amp;word</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Key file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>empty: the password, or the SSH agent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pu&amp;blic address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Check all image addresses before publishing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sftp://host/path/file.xml, ftps://… or http://… (WebDAV)</source>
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
    <message>
        <source>Add Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Co&amp;py Left-Out Rows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Puts each refused row on the clipboard: its reason on a line starting with #, then its address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied 1 row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied %1 rows</source>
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
        <source>Not taken from the picture: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>checking…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ready</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAddPicturesDialog</name>
    <message>
        <source>Add Pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> px</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where the pictures are uploaded; their thumbnails go into its thumbs/ folder. Both folders are made when missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Public folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The address the world reads the upload folder at</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the folders on the server…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thumbnail width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thumbnail height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The same for all rows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Each row its own</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pictures to add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Upload folder:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P&amp;ublic folder:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Thumbnails fit in:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;olours:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Background:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Font:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Trust this server and upload?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The upload folder and its thumbs/ folder will be made.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 file is in the upload folder already.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 files are in the upload folder already.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Upload anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add 1 Picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add %1 Pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 rows ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (%1 thumbnails still being made)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; 1 picture added</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 pictures added</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading the pictures…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading file %1 of %2 (%3 of %4 MB)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelled. Removing the files of this batch from the server…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking the pictures&apos; addresses…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 picture was added.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 pictures were added.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 was not:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 were not:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removing the pictures that were not added from the server…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From each picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From each picture: the picture&apos;s main colour becomes the background and black or white, whichever reads better, the font colour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Try Again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pictures can be added once the folders have been read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make titles u&amp;nique</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAddPicturesModel</name>
    <message>
        <source>making the thumbnail…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>checking…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>added</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file&apos;s name holds a control character</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (thumbnail %2 × %3)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TCheckAllImages</name>
    <message>
        <source>Checked %1 of %2 addresses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are no images to check.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All %1 addresses answered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 addresses answered; %3 did not</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TCheckAllReport</name>
    <message>
        <source>Check All Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Captions that may be hard to read (contrast under 4.5:1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Which</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reason</source>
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
        <source>Contrast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied 1 row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied %1 rows</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFileHistory</name>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Add %n Images</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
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
    <message>
        <source>You already have unsaved work. Creating a new Control File will lose the changes. Do you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You already have unsaved work. Loading will lose the changes. Do you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You&apos;re control file has been modified. Quitting will lose the changes. Are you sure you want to exit?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sorry, we can only accept a single file loaded via drag &amp;&amp; drop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No control file is open. Create a new one or load one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The URL you&apos;ve entered appears to be incorrect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help cannot be shown while the editor runs as root.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This file is for subscribers only. This version saves every channel as open to everyone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be opened: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Many…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This file is for subscribers only. This version saves it as open to everyone. Save it anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Many… or a right-click on this list adds many images at once: Add Images from Addresses… or Add Pictures from This Computer…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TImageListAddresses</name>
    <message>
        <source>Image addresses, one per line:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Images from Addresses…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste image addresses here, or drop them from a web browser</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TImageListPictures</name>
    <message>
        <source>Add Pictures from This Computer…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Pictures from This Computer</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TNewImageRows</name>
    <message>
        <source>The title; double-click to change it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name on Server</source>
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
        <source>State</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TPublisher</name>
    <message>
        <source>Publish</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Publishing %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of the file&apos;s addresses did not answer. Publish anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Publish anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Trust this server and publish?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelled. Waiting for the server to end the step under way…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TRecoveryCopy</name>
    <message>
        <source>The recovery copy in %1 is damaged and was moved to %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a new control file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsaved changes to %1 from %2 were found. Recover them?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
