// Starts a game from the title menu the way a player does: a click on the
// スタート band of the canvas, wherever the page has scaled it.
async function clickStart(page) {
  const rect = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { left: r.left, top: r.top, scale: r.width / 1200 };
  });
  await page.mouse.move(rect.left + 440 * rect.scale, rect.top + 650 * rect.scale);
  await page.mouse.down();
  await new Promise((resolve) => setTimeout(resolve, 100));
  await page.mouse.up();
}

module.exports = { clickStart };
