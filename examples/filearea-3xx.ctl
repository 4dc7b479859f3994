% FILEAREA.CTL of the Riverside BBS, Maximus 3.xx dialect.
% A sample for quillon, kept by hand: the indentation is not tidy on purpose.
;
; ---- File areas -------------------------------------------------------

FileArea Uploads
        ACS     Normal
        Desc    New uploads, not yet checked
        Download C:\MAX\FILE\UPLOADS\
End FileArea

  FileArea  Games
	ACS Normal/G
	Desc Shareware games for DOS and OS/2
	Download C:\MAX\FILE\GAMES\
  End FileArea

; Comms is for callers with the key 1 only
FileArea Comms
   Desc   Terminal programs, mailers and FOSSIL drivers
   ACS Extra/1
End FileArea

FileArea Sysop
  ACS Sysop
  Desc  The sysop's own tools
End FileArea

; ---- Message areas ----------------------------------------------------

MsgArea Local
   ACS Normal
   Desc Local chat
   Style Pvt Pub Squish
End MsgArea

   MsgArea Netmail
   ACS Sysop/N
   Desc FidoNet netmail
   End MsgArea
