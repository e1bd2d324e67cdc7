// The order the game reads its files in at its start, for the page to fetch
// them in (game/kit/web/assets.js): the delivered score file and the title's
// pictures, which the game's start waits for, then the title's music, the
// game's music (its first bytes, a few KiB, asked for early so that they are
// never the last thing the start waits for), the high-score table's and the
// game's files. Files not named here come after them.
Module['varnockAssetOrder'] = [
  'score.dat',
  'img/Title_Back.png', 'img/Title_Menu.png', 'img/Title_Logo.png', 'img/Title_Choco.png', 'img/Fairy.png',
  'bgm/Title.ogg',
  'bgm/NormalPlay.ogg',
  'img/HiScore_Back.png', 'img/Number.png',
  'img/Block.png', 'img/Back.png', 'img/Point.png', 'img/System.png',
  'se/Correct.mp3', 'se/Error.mp3', 'se/LevelUp.mp3', 'se/Cancel.mp3', 'se/Finish.mp3'
];
// main starts once these first ones are in: the score file its start reads,
// and the title's first picture.
Module['varnockAssetsBeforeMain'] = 2;
// The title needs these first ones (the tune's first bytes enough): the files
// after them wait until they are in, so as not to slow the title down.
Module['varnockAssetsForTitle'] = 7;
