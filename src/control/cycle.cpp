// The presentation cycle of one picture, in its fixed order.
#include "hardware/controls.hpp"
#include "hardware/graphics.hpp"
#include "picture/block_reader.hpp"
#include "show.hpp"

WERB_STATE DirectoryText ProgramDirectory;
WERB_STATE Text<3> PictureDigits;
WERB_STATE FileNameText PictureName;
WERB_STATE FileObject PictureFile;
WERB_STATE uint16_t PictureWidth;

void ShowPicture(uint16_t number) {
  // Where the pictures are, and this one's three digits.
  ProgramDirectory = PathDirectory(ProgramPath());
  PictureDigits.Assign(NumberToText(number));
  if (number < 100) {
    Text<3> padded;
    padded.Clear();
    padded.Append('0');
    padded.Append(PictureDigits);
    PictureDigits = padded;
    if (number < 10) {
      padded.Clear();
      padded.Append('0');
      padded.Append(PictureDigits);
      PictureDigits = padded;
    }
  }

  // Open the file and read the header with the keyboard held off.
  MaskKeyboardIrq();
  PictureName.Clear();
  PictureName.Append(ProgramDirectory);
  PictureName.Append("WERB");
  PictureName.Append(PictureDigits);
  PictureName.Append(".PIC");
  OpenFile(PictureFile, PictureName);
  if (TakeIoStatus() != 0) {
    UnmaskKeyboardIrq();
    Terminate(ExitNoPicture);
  }
  BytesRead = ReadBlock(PictureFile, ReadBuffer, kHeaderBytes);
  UnmaskKeyboardIrq();

  // Block count and width; a bad width ends the show before anything
  // touches the screen.
  BlockCount = CountBlocks(FileLength(PictureFile));
  PictureWidth = HeaderWidth(ReadBuffer[0], ReadBuffer[1]);
  if (!PictureWidthValid(PictureWidth)) Terminate(ExitBadWidth);

  // Dark screen, set/reset drawing, clear, decode and draw.
  ResetDecoder(Decoder, PictureWidth);
  SetScreenBlank(1);
  PlotPixel(0, 0, 0);
  for (uint16_t row = 0; row < kScreenRows; ++row) FillSpan(0, kScreenColumns - 1, row, 0);
  ReadAndDecode(PictureFile, BlockCount);
  RestoreGraphicsController();

  // Show it, wait for a key, close, read the key.
  SetScreenBlank(0);
  while (!KeyWaiting()) {
  }
  CloseFile(PictureFile);
  if (ReadConsoleKey() == kEscape) Terminate(ExitEscape);
  FlushKeyboardBuffer();
}
