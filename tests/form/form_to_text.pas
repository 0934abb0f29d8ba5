{ Prints a binary form stream as text with the platform's own reader:
  form_to_text STREAM.bin OUTPUT.txt }
program form_to_text;

{$mode objfpc}{$H+}

uses
  Classes, SysUtils;

var
  Input: TFileStream;
  Output: TFileStream;
begin
  if ParamCount <> 2 then
  begin
    WriteLn(StdErr, 'usage: form_to_text STREAM.bin OUTPUT.txt');
    Halt(2);
  end;
  Input := TFileStream.Create(ParamStr(1), fmOpenRead or fmShareDenyWrite);
  try
    Output := TFileStream.Create(ParamStr(2), fmCreate);
    try
      ObjectBinaryToText(Input, Output);
    finally
      Output.Free;
    end;
  finally
    Input.Free;
  end;
end.
