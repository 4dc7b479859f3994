; AREA.CTL of the Riverside BBS, Maximus 2.xx dialect (a sample for quillon).
; Each Area block holds the message side and the file side of one area.
;
Area 1
   MsgName    General
   MsgAccess  Normal
   MsgInfo    General chat
   FileAccess Normal
   FileInfo   Uploads from callers
   Download   C:\MAX\FILE\1\
End Area

	Area 2
	MsgAccess  Extra/2
	MsgInfo    Programming echo
	FileAccess Extra/2
	FileInfo   Programming tools and libraries
	End Area

Area CD1
     FileAccess   Normal/C
     FileInfo     CD-ROM: games from the Simtel collection
     ; no message side on a CD-ROM area
End Area

Area 9
  MsgAccess Sysop
  MsgInfo   Sysop mail
End Area
