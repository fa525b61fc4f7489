import { titledPage } from '@/components/TitledPage';

export default titledPage('工作台');
